#include "wallet/transfer_history.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <tuple>

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>

#include "rpc/engine_answer.h"
#include "util/rfc3339.h"

namespace lanvex {

namespace {

// Engines of this family let an ordinary output be spent once it is this many blocks deep.
constexpr std::uint64_t spendableAge = 10;
// An unlock time below this is a block height; from it on, a time in seconds.
constexpr std::uint64_t unlockTimeIsSeconds = 500'000'000;

// The blocks until a locked entry unlocks, counted from the wallet's height when the entry was
// read (its block's height and confirmations): the later of the ordinary age and its unlock time.
std::uint64_t blocksUntilUnlocked(std::uint64_t height, std::uint64_t confirmations, std::uint64_t unlockTime) {
  if (height == 0) return spendableAge;
  const std::uint64_t current = height + std::min(confirmations, std::numeric_limits<std::uint64_t>::max() - height);
  std::uint64_t unlocksAt = height + std::min(spendableAge, std::numeric_limits<std::uint64_t>::max() - height);
  if (unlockTime < unlockTimeIsSeconds) unlocksAt = std::max(unlocksAt, unlockTime);
  // The engine says it is locked, so at least one block is still to come.
  return unlocksAt > current ? unlocksAt - current : 1;
}

TransferEntry entryOf(const boost::json::object& transfer, std::string kind,
                      const std::map<std::uint64_t, std::string>& labels) {
  TransferEntry entry;
  entry.kind = std::move(kind);
  entry.amount = uintMember(transfer, "amount");
  entry.fee = uintMember(transfer, "fee");
  entry.height = uintMember(transfer, "height");
  entry.confirmations = uintMember(transfer, "confirmations");
  entry.time = static_cast<std::int64_t>(std::min<std::uint64_t>(uintMember(transfer, "timestamp"),
                                                                  std::numeric_limits<std::int64_t>::max()));
  entry.txHash = textMember(transfer, "txid");
  entry.locked = boolMember(transfer, "locked");
  // Only coins coming in unlock; the engine calls its own payments locked for their change.
  const bool incoming = entry.kind == "received" || entry.kind == "mined" || entry.kind == "incoming";
  if (entry.locked && incoming) {
    entry.unlocksInBlocks = blocksUntilUnlocked(entry.height, entry.confirmations, uintMember(transfer, "unlock_time"));
  }
  if (incoming) {
    entry.address = textMember(transfer, "address");
    const boost::json::value* index = transfer.if_contains("subaddr_index");
    if (index != nullptr && index->is_object() && uintMember(index->as_object(), "major") == 0) {
      const auto label = labels.find(uintMember(index->as_object(), "minor"));
      if (label != labels.end()) entry.label = label->second;
    }
  }
  return entry;
}

}  // namespace

std::vector<TransferEntry> transferEntries(const boost::json::object& answer,
                                           const std::map<std::uint64_t, std::string>& labels) {
  std::vector<TransferEntry> entries;
  const auto add = [&](std::string_view list, std::string_view kind) {
    const boost::json::value* transfers = answer.if_contains(list);
    if (transfers == nullptr || !transfers->is_array()) return;
    for (const boost::json::value& transfer : transfers->as_array()) {
      if (!transfer.is_object()) continue;
      const auto& fields = transfer.as_object();
      // The family lists mined rewards among the incoming transfers.
      const bool mined = list == "in" && textMember(fields, "type") == "block";
      entries.push_back(entryOf(fields, std::string(mined ? "mined" : kind), labels));
    }
  };
  add("in", "received");
  add("out", "sent");
  add("pending", "pending");
  add("failed", "failed");
  add("pool", "incoming");
  const auto order = [](const TransferEntry& entry) {
    // What is in no block yet is the newest.
    const std::uint64_t height = entry.height == 0 ? std::numeric_limits<std::uint64_t>::max() : entry.height;
    return std::tuple<std::uint64_t, std::int64_t, const std::string&>(height, entry.time, entry.txHash);
  };
  std::stable_sort(entries.begin(), entries.end(),
                   [&](const TransferEntry& a, const TransferEntry& b) { return order(a) > order(b); });
  return entries;
}

std::size_t transferPageCount(std::size_t entryCount) {
  return std::max<std::size_t>(1, (entryCount + transfersPerPage - 1) / transfersPerPage);
}

boost::json::object transferPageJson(const std::vector<TransferEntry>& entries, std::size_t page) {
  boost::json::array transfers;
  const std::size_t first = (page - 1) * transfersPerPage;
  for (std::size_t i = first; i < entries.size() && i < first + transfersPerPage; ++i) {
    const TransferEntry& entry = entries[i];
    transfers.push_back(boost::json::object{
        {"kind", entry.kind},
        {"amount", entry.amount},
        {"fee", entry.fee},
        {"height", entry.height},
        {"confirmations", entry.confirmations},
        {"time", rfc3339Text(entry.time)},
        {"txHash", entry.txHash},
        {"address", entry.address},
        {"label", entry.label},
        {"locked", entry.locked},
        {"unlocksInBlocks", entry.unlocksInBlocks},
    });
  }
  return boost::json::object{{"page", page}, {"pages", transferPageCount(entries.size())}, {"transfers", std::move(transfers)}};
}

}  // namespace lanvex
