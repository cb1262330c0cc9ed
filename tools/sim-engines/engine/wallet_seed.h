// A simulated wallet's secret seed and the address that follows from it. Nothing here is real
// cryptocurrency key logic: the address is a tagged hash of the seed, enough to be stable,
// unique per wallet and recognisable by the simulated node.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "util/result.h"

namespace lanvex::sim {

using WalletSeed = std::array<unsigned char, 24>;

// A fresh seed from the system's cryptographic random source.
Result<WalletSeed> randomSeed();

// The wallet's primary address: "LVX" followed by 64 lower-case hexadecimal digits.
std::string addressOf(const WalletSeed& seed);

// True for a text of the form addressOf gives.
bool isSimulatedAddress(std::string_view text);

// The SHA-256 digest of `bytes`.
std::array<unsigned char, 32> sha256(std::string_view bytes);

}  // namespace lanvex::sim
