// Simulated addresses: a primary address that follows from the wallet's seed, subaddresses that
// follow from the seed and their index, and integrated addresses (a standard address with a
// payment id). Each kind has its own prefix, as real ones do, and each ends in a checksum so a
// changed, dropped or added character makes the address invalid. Nothing here is real key logic.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/wallet_seed.h"

namespace lanvex::sim {

enum class AddressKind { primary, subaddress, integrated };

struct ParsedAddress {
  AddressKind kind = AddressKind::primary;
  // The address an output to this one pays: itself, or an integrated address's standard one.
  std::string paysTo;
  std::string paymentId;  // 16 lower-case hexadecimal digits; empty unless integrated
};

// The wallet's primary address, which is its subaddress 0.
std::string primaryAddress(const WalletSeed& seed);

// Subaddress `index` of account 0; index 0 is the primary address.
std::string subaddressOf(const WalletSeed& seed, std::uint32_t index);

// The integrated address that pays `standard` (a primary address) with `paymentId` (16 hexadecimal
// digits); nothing when either is not of that form.
std::optional<std::string> integratedAddress(std::string_view standard, std::string_view paymentId);

// What `text` is, when it is a well-formed address whose checksum matches.
std::optional<ParsedAddress> parseAddress(std::string_view text);

}  // namespace lanvex::sim
