// The last half hour of a running chain, one sample per status poll, kept in memory only: what
// the dashboard draws its small charts and its estimates from. The samples live in a ring of a
// fixed size, so a launcher that runs for weeks holds no more than one that just started.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include <boost/json/fwd.hpp>

namespace lanvex {

struct StatusSample {
  std::int64_t time = 0;  // milliseconds since the Unix epoch
  std::uint64_t height = 0;
  std::uint64_t targetHeight = 0;
  std::int64_t peers = 0;
  double hashRate = 0;
};

class StatusHistory {
 public:
  static constexpr std::chrono::minutes window{30};

  // Room for one window of samples taken every `pollPeriod`.
  explicit StatusHistory(std::chrono::milliseconds pollPeriod);

  // Adds a sample, dropping the oldest once the ring is full.
  void record(const StatusSample& sample);
  // The chain's difficulty and its block time in seconds (0 when the node tells none), from the
  // node's last answer.
  void noteChainPace(std::uint64_t difficulty, std::uint64_t blockSeconds);
  // A rate measured while mining with `threads` threads; kept as the rate of one thread, which
  // is what an estimate for another thread count starts from.
  void noteMiningRate(double hashRate, std::uint64_t threads);
  // The thread count the node's miner runs with now; 0 while it does not mine.
  void noteMiningThreads(std::uint64_t threads);

  // The record the dashboard reads: "difficulty", "blockSeconds" (left out while the node tells
  // none), "ratePerThread" (null until a rate was
  // measured), "miningThreads" and "samples" newer than sequence number `after` and than the window before
  // `now`, oldest first, each with its sequence number "n". A number past the newest, as from a
  // page that followed an earlier chain, counts as 0.
  boost::json::object json(std::uint64_t after, std::int64_t now) const;

 private:
  mutable std::mutex mutex_;
  std::vector<StatusSample> ring_;
  std::size_t capacity_;
  std::size_t next_ = 0;        // where the next sample goes once the ring is full
  std::uint64_t recorded_ = 0;  // sequence number of the newest sample
  std::uint64_t difficulty_ = 0;
  std::uint64_t blockSeconds_ = 0;
  std::optional<double> ratePerThread_;
  std::uint64_t miningThreads_ = 0;
};

// Milliseconds since the Unix epoch, now.
std::int64_t unixMilliseconds();

}  // namespace lanvex
