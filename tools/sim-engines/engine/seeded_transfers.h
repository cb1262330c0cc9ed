// Made-up old transfers that lead a wallet's history when LANVEX_SIM_WALLET_SEEDED_TRANSFERS asks
// for them, so a benchmark can read a long history without mining it: mined rewards and payments
// received, long confirmed, with the fields real ones have. They are history only: their outputs
// count as spent long ago, so balances stay as the chain has them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/wallet_view.h"

namespace lanvex::sim {

// `count` transfers to `address` on a chain of `chainHeight` blocks, by ascending height, the same
// ones for the same arguments.
std::vector<TransferEntry> seededTransfers(const std::string& address, std::uint64_t count, std::uint64_t chainHeight);

}  // namespace lanvex::sim
