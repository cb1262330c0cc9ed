// What a chain remembers of its notices so that none is made twice, after a reload or a restart:
// which wallet its marks are for, the height up to which that wallet's incoming transfers have
// been seen, the transactions noticed lately, and the number of the last notice. The rules that
// tell a new transfer from one seen before live here too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "notice/notice_text.h"
#include "wallet/transfer_history.h"

namespace lanvex {

// Enough to outlast a transaction's wait in the pool many times over; past it the oldest go.
inline constexpr std::size_t recentHashLimit = 256;

struct NoticeMemory {
  // The primary address of the wallet the marks are for; another wallet starts afresh.
  std::string wallet;
  // Incoming transfers in blocks up to this height have been seen.
  std::uint64_t height = 0;
  // The hashes of the transactions noticed lately, the oldest first, at most recentHashLimit: a
  // payment noticed in the pool is the same payment once it is in a block.
  std::vector<std::string> recent;
  // The number of the last notice made; the next one takes the number after it.
  std::uint64_t lastId = 0;
  bool operator==(const NoticeMemory&) const = default;
};

// A transfer that came in and is new: a block the miner found or a payment, with its amount (the
// sum over the wallet's addresses that one transaction paid).
struct IncomingNotice {
  NoticeKind kind = NoticeKind::payment;
  std::uint64_t amount = 0;
  std::string txHash;
  bool operator==(const IncomingNotice&) const = default;
};

// Takes one reading of `wallet`'s incoming transfers (mined, received and incoming entries; others
// are passed over) into `memory` and answers those that are new, oldest first. The first reading
// of a wallet (a memory of another wallet, or of none) only marks everything as seen, up to
// `chainHeight` (the height of the newest block the node knows of) too, so that neither the wallet's
// past nor what a wallet restored finds of it later becomes a notice. A transaction is new once:
// in the pool (when the engine names its hash) or in a block above the height seen, never again
// when it moves from the pool into a block.
std::vector<IncomingNotice> takeIncoming(NoticeMemory& memory, const std::string& wallet, std::uint64_t chainHeight,
                                         const std::vector<TransferEntry>& entries);

// Whether `hash` can be kept as a transaction's name: 1 to 128 hexadecimal digits.
bool keepableHash(std::string_view hash);

}  // namespace lanvex
