// The simulated node's data file "sim-node.json" in its data directory: its height, whether its
// copy is pruned, and the chain's transactions (mined rewards, transfers in blocks and the pool),
// so a restarted node resumes and wallets keep their balances and histories.
#pragma once

#include <filesystem>

#include "engine/node_state.h"
#include "util/result.h"

namespace lanvex::sim {

// The ledger kept in `dataDirectory`, or an empty one when the file is absent; fails with
// "<path> is damaged" when the file cannot be read as a ledger.
Result<NodeLedger> loadNodeLedger(const std::filesystem::path& dataDirectory);

// Replaces the ledger file in `dataDirectory` with `ledger`.
Status saveNodeLedger(const std::filesystem::path& dataDirectory, const NodeLedger& ledger);

}  // namespace lanvex::sim
