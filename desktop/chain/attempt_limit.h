// A limit on password guesses: after `limit` failed attempts within a period, further attempts
// are refused until the oldest failure has aged out. Attempts still under way count as failures
// until they end, so that guesses sent all at once cannot pass the limit together.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>

namespace lanvex {

class AttemptLimit {
 public:
  using Clock = std::chrono::steady_clock;

  AttemptLimit(std::size_t limit, Clock::duration period) : limit_(limit), period_(period) {}

  // Claims an attempt; false when the limit is reached. Each claim is ended by `end`.
  bool begin(Clock::time_point now = Clock::now());
  void end(bool failed, Clock::time_point now = Clock::now());

 private:
  std::mutex mutex_;
  std::size_t limit_;
  Clock::duration period_;
  std::deque<Clock::time_point> failures_;
  std::size_t underWay_ = 0;
};

}  // namespace lanvex
