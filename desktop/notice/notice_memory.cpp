#include "notice/notice_memory.h"

#include <algorithm>
#include <map>

#include "util/text.h"

namespace lanvex {

namespace {

bool incoming(const TransferEntry& entry) {
  return entry.kind == "mined" || entry.kind == "received" || entry.kind == "incoming";
}

// One transaction of the reading: an engine lists one entry for each address it paid.
struct Arrival {
  NoticeKind kind = NoticeKind::payment;
  std::uint64_t amount = 0;
  std::uint64_t height = 0;  // 0 while in the pool
};

void remember(NoticeMemory& memory, const std::string& hash) {
  if (!keepableHash(hash) || std::ranges::find(memory.recent, hash) != memory.recent.end()) return;
  memory.recent.push_back(hash);
  if (memory.recent.size() > recentHashLimit) {
    memory.recent.erase(memory.recent.begin(), memory.recent.end() - static_cast<std::ptrdiff_t>(recentHashLimit));
  }
}

}  // namespace

bool keepableHash(std::string_view hash) {
  return !hash.empty() && hash.size() <= 128 && std::ranges::all_of(hash, [](char c) { return hexDigitValue(c) >= 0; });
}

std::vector<IncomingNotice> takeIncoming(NoticeMemory& memory, const std::string& wallet, std::uint64_t chainHeight,
                                         const std::vector<TransferEntry>& entries) {
  std::vector<IncomingNotice> notices;
  const bool firstReading = memory.wallet != wallet;
  if (firstReading) {
    memory.wallet = wallet;
    memory.height = chainHeight;
    memory.recent.clear();
  }
  std::uint64_t highest = memory.height;
  for (const TransferEntry& entry : entries) {
    if (incoming(entry)) highest = std::max(highest, entry.height);
  }

  // The oldest first, the pool's last, as the engine lists them (newest first) read backwards.
  // By hash; a transaction in a block whose hash is not told, by its block alone.
  using Key = std::pair<std::string, std::uint64_t>;
  std::map<Key, Arrival> arrivals;
  std::vector<Key> order;
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    if (!incoming(*entry)) continue;
    // Seen already: in a block up to the height seen, or noticed lately. A transfer in the pool
    // whose hash is not told cannot be told apart from itself later: its block shows it.
    const bool pooled = entry->height == 0;
    if ((!pooled && entry->height <= memory.height) || (pooled && !keepableHash(entry->txHash))) continue;
    if (std::ranges::find(memory.recent, entry->txHash) != memory.recent.end()) continue;
    const Key key = keepableHash(entry->txHash) ? Key{entry->txHash, 0} : Key{std::string(), entry->height};
    auto [arrival, fresh] = arrivals.try_emplace(key);
    if (fresh) order.push_back(key);
    arrival->second.height = entry->height;
    if (entry->kind == "mined") arrival->second.kind = NoticeKind::block;
    arrival->second.amount += entry->amount;
  }
  for (const Key& key : order) {
    const Arrival& arrival = arrivals.at(key);
    const std::string& hash = key.first;
    if (!firstReading) notices.push_back({arrival.kind, arrival.amount, hash});
    // What is in a block up to the height seen needs no hash; the pool's needs its own, and a
    // block's noticed now keeps it too, for a block that takes its place above that height.
    if (!firstReading || arrival.height == 0) remember(memory, hash);
  }
  memory.height = highest;
  return notices;
}

}  // namespace lanvex
