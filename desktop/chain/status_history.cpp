#include "chain/status_history.h"

#include <algorithm>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

namespace lanvex {

StatusHistory::StatusHistory(std::chrono::milliseconds pollPeriod)
    : capacity_(static_cast<std::size_t>(std::chrono::milliseconds(window) / std::max(pollPeriod, std::chrono::milliseconds(1))) + 1) {}

void StatusHistory::record(const StatusSample& sample) {
  const std::lock_guard lock(mutex_);
  if (ring_.size() < capacity_) {
    ring_.push_back(sample);
  } else {
    ring_[next_] = sample;
    next_ = (next_ + 1) % capacity_;
  }
  ++recorded_;
}

void StatusHistory::noteChainPace(std::uint64_t difficulty, std::uint64_t blockSeconds) {
  const std::lock_guard lock(mutex_);
  difficulty_ = difficulty;
  blockSeconds_ = blockSeconds;
}

void StatusHistory::noteMiningRate(double hashRate, std::uint64_t threads) {
  if (!(hashRate > 0) || threads == 0) return;
  const std::lock_guard lock(mutex_);
  ratePerThread_ = hashRate / static_cast<double>(threads);
}

void StatusHistory::noteMiningThreads(std::uint64_t threads) {
  const std::lock_guard lock(mutex_);
  miningThreads_ = threads;
}

boost::json::object StatusHistory::json(std::uint64_t after, std::int64_t now) const {
  const std::lock_guard lock(mutex_);
  if (after > recorded_) after = 0;
  const std::int64_t oldest = now - std::chrono::duration_cast<std::chrono::milliseconds>(window).count();
  boost::json::array samples;
  // The ring holds sequence numbers recorded_ - size + 1 … recorded_, oldest at next_.
  const std::uint64_t first = recorded_ - ring_.size() + 1;
  for (std::size_t i = 0; i < ring_.size(); ++i) {
    const std::uint64_t number = first + i;
    const StatusSample& sample = ring_[(next_ + i) % ring_.size()];
    if (number <= after || sample.time < oldest) continue;
    samples.push_back(boost::json::object{{"n", number},
                                          {"time", sample.time},
                                          {"height", sample.height},
                                          {"targetHeight", sample.targetHeight},
                                          {"peers", sample.peers},
                                          {"hashRate", sample.hashRate}});
  }
  boost::json::object record{{"difficulty", difficulty_}};
  if (blockSeconds_ > 0) record["blockSeconds"] = blockSeconds_;
  if (ratePerThread_) record["ratePerThread"] = *ratePerThread_;
  else record["ratePerThread"] = nullptr;
  record["miningThreads"] = miningThreads_;
  record["samples"] = std::move(samples);
  return record;
}

std::int64_t unixMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace lanvex
