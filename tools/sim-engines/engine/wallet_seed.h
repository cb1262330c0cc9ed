// A simulated wallet's secret seed, from which its addresses follow (engine/sim_address.h).
// Nothing here is real cryptocurrency key logic.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "util/result.h"

namespace lanvex::sim {

using WalletSeed = std::array<unsigned char, 24>;

// A fresh seed from the system's cryptographic random source.
Result<WalletSeed> randomSeed();

// The SHA-256 digest of `bytes`.
std::array<unsigned char, 32> sha256(std::string_view bytes);

}  // namespace lanvex::sim
