/*
 * Fills a wallet's history with transfers computed from their index, hashing the address and index
 * for each txid and placing every third one as a mined reward. A count of 0 gives an empty list,
 * and the division by it is never reached.
 */
#include "engine/seeded_transfers.h"

#include <chrono>

#include "engine/node_state.h"
#include "engine/wallet_seed.h"
#include "util/text.h"

namespace lanvex::sim {

std::vector<TransferEntry> seededTransfers(const std::string& address, std::uint64_t count, std::uint64_t chainHeight) {
  std::vector<TransferEntry> entries;
  entries.reserve(count);
  const auto now = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  // Spread over the chain below its newest thousand blocks, or packed from height 1 on a short one.
  const std::uint64_t span = chainHeight > 1000 + count ? chainHeight - 1000 : count;
  for (std::uint64_t index = 0; index < count; ++index) {
    TransferEntry& entry = entries.emplace_back();
    const bool mined = index % 3 == 0;
    entry.kind = mined ? TransferKind::block : TransferKind::in;
    const auto digest = sha256("lanvex-sim-seeded:" + address + ":" + std::to_string(index));
    entry.txid = hexLower(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
    // Since `span` is never below `count`, heights are distinct and ascending. With 11000 blocks
    // and 100 transfers the span is 10000, so index 1 lands at height 101 and index 99 at 9901.
    entry.height = 1 + index * span / count;
    entry.amount = mined ? NodeState::blockReward : 1'000'000'000 * (1 + index % 997);
    entry.amounts = {entry.amount};
    entry.fee = mined ? 0 : 30'600'000;
    entry.confirmations = chainHeight > entry.height ? chainHeight - entry.height : 1;
    // The min stops the unsigned subtraction from wrapping when the confirmations reach back past
    // the epoch.
    entry.timestamp = now - std::min(now, entry.confirmations * static_cast<std::uint64_t>(NodeState::networkBlockSeconds));
    entry.unlockTime = mined ? minedUnlockTime(entry.height) : 0;
    entry.subaddresses = {0};
  }
  return entries;
}

}  // namespace lanvex::sim
