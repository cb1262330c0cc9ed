// The wallet's transfers as the dashboard lists them, from the engine's own list of everything it
// knows: received, mined, sent, still pending, failed and seen in the pool.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

namespace lanvex {

struct TransferEntry {
  std::string kind{};  // "received", "mined", "sent", "pending", "incoming" or "failed"
  std::uint64_t amount = 0;
  std::uint64_t fee = 0;
  std::uint64_t height = 0;  // 0 while in no block
  std::uint64_t confirmations = 0;
  std::int64_t time = 0;  // seconds since 1970
  std::string txHash{};
  // The subaddress a payment reached, for what the wallet received or mined.
  std::string address{};
  std::string label{};
  bool locked = false;
  std::uint64_t unlocksInBlocks = 0;
};

// The entries of an answer to get_transfers, newest first: what is in no block yet, then by
// height, time and hash. `labels` names the subaddresses of the first account by index.
std::vector<TransferEntry> transferEntries(const boost::json::object& answer,
                                           const std::map<std::uint64_t, std::string>& labels);

// The history's answer lists every transfer the wallet ever made or received, about 500 bytes
// each: this holds some 130 000, beyond what a home miner's wallet gathers.
inline constexpr std::size_t historyAnswerLimit = 64 * 1024 * 1024;

inline constexpr std::size_t transfersPerPage = 50;

// The number of pages the entries fill, at least one.
std::size_t transferPageCount(std::size_t entryCount);

// Page `page` (from 1) of the entries, as the dashboard serves it: {"page","pages","transfers"}.
boost::json::object transferPageJson(const std::vector<TransferEntry>& entries, std::size_t page);

}  // namespace lanvex
