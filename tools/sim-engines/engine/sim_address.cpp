/*
 * Makes and reads simulated addresses, all laid out as a three-letter prefix, a hexadecimal body
 * and an eight-digit checksum over both. The makers hash the seed under a label of their own and
 * finish through withChecksum. parseAddress checks the same layout in reverse, and
 * integratedAddress relies on it to validate the standard address it extends.
 */
#include "engine/sim_address.h"

#include <algorithm>

#include "util/text.h"

namespace lanvex::sim {
namespace {

constexpr std::string_view primaryPrefix = "LVX";
constexpr std::string_view subaddressPrefix = "LVS";
constexpr std::string_view integratedPrefix = "LVI";
constexpr std::size_t keyDigits = 64;
constexpr std::size_t paymentIdDigits = 16;
constexpr std::size_t checksumDigits = 8;

// The view borrows the array's memory, so a digest passed as a temporary must be used up within
// the same expression, as the callers here do.
std::string_view bytesOf(const auto& array) {
  return std::string_view(reinterpret_cast<const char*>(array.data()), array.size());
}

bool isLowerHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string checksum(std::string_view prefixAndBody) {
  return hexLower(bytesOf(sha256("lanvex-sim-checksum:" + std::string(prefixAndBody)))).substr(0, checksumDigits);
}

std::string withChecksum(std::string_view prefix, std::string_view body) {
  std::string address = std::string(prefix) + std::string(body);
  return address + checksum(address);
}

}  // namespace

std::string primaryAddress(const WalletSeed& seed) {
  return withChecksum(primaryPrefix, hexLower(bytesOf(sha256("lanvex-sim-address:" + std::string(bytesOf(seed))))));
}

std::string subaddressOf(const WalletSeed& seed, std::uint32_t index) {
  if (index == 0) return primaryAddress(seed);
  const std::string tagged = "lanvex-sim-subaddress:" + std::to_string(index) + ":" + std::string(bytesOf(seed));
  return withChecksum(subaddressPrefix, hexLower(bytesOf(sha256(tagged))));
}

std::optional<std::string> integratedAddress(std::string_view standard, std::string_view paymentId) {
  const std::optional<ParsedAddress> parsed = parseAddress(standard);
  if (!parsed || parsed->kind != AddressKind::primary || paymentId.size() != paymentIdDigits || !isLowerHex(paymentId)) {
    return std::nullopt;
  }
  // The 64 digits are carried over unchanged, which is what lets parseAddress recover the primary
  // address later.
  const std::string_view key = standard.substr(primaryPrefix.size(), keyDigits);
  return withChecksum(integratedPrefix, std::string(key) + std::string(paymentId));
}

std::optional<ParsedAddress> parseAddress(std::string_view text) {
  // Taking the prefix by one length works because all three are three characters long. A shorter
  // text simply gives a shorter prefix that matches none of them.
  const std::string_view prefix = text.substr(0, primaryPrefix.size());
  const bool integrated = prefix == integratedPrefix;
  if (prefix != primaryPrefix && prefix != subaddressPrefix && !integrated) return std::nullopt;
  const std::size_t bodyDigits = keyDigits + (integrated ? paymentIdDigits : 0);
  // The exact length, 75 characters or 91 for an integrated address, is settled before the body is
  // cut out, so the later substr calls stay within the text.
  if (text.size() != prefix.size() + bodyDigits + checksumDigits) return std::nullopt;
  const std::string_view body = text.substr(prefix.size(), bodyDigits);
  if (!isLowerHex(body) || text.substr(prefix.size() + bodyDigits) != checksum(text.substr(0, prefix.size() + bodyDigits))) {
    return std::nullopt;
  }
  if (prefix == subaddressPrefix) return ParsedAddress{AddressKind::subaddress, std::string(text), ""};
  if (!integrated) return ParsedAddress{AddressKind::primary, std::string(text), ""};
  // The primary address is rebuilt rather than cut out, since its checksum covers a different
  // prefix and no payment id.
  return ParsedAddress{AddressKind::integrated, withChecksum(primaryPrefix, body.substr(0, keyDigits)),
                       std::string(body.substr(keyDigits))};
}

}  // namespace lanvex::sim
