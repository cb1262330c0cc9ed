// A limit on password guesses: after `limit` failed attempts within a period, further attempts
// are refused until the oldest failure has aged out. Attempts still under way count as failures
// until they end, so that guesses sent all at once cannot pass the limit together.
//
// The failure times are kept in an owner-only file, so that neither a restart of the launcher nor
// a switch to another chain and back starts the count afresh. The file is read strictly; one that
// cannot be read counts as the limit reached for one period and is then written anew.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <mutex>

namespace lanvex {

class AttemptLimit {
 public:
  // Wall-clock time, since the failures must keep their age across a restart.
  using Clock = std::chrono::system_clock;

  AttemptLimit(std::size_t limit, Clock::duration period, std::filesystem::path file);

  // Claims an attempt; false when the limit is reached. Each claim is ended by `end`.
  bool begin(Clock::time_point now = Clock::now());
  void end(bool failed, Clock::time_point now = Clock::now());

 private:
  // Reads the file once, on the first claim; the caller holds mutex_.
  void load(Clock::time_point now);
  // Writes the failures now counted; the caller holds mutex_. A write that fails leaves the limit
  // to this run's memory.
  void save() const;

  std::mutex mutex_;
  std::size_t limit_;
  Clock::duration period_;
  std::filesystem::path file_;
  bool loaded_ = false;
  std::deque<Clock::time_point> failures_;
  std::size_t underWay_ = 0;
};

// The file in a chain's data directory that holds its wallet's recent wrong passwords.
inline constexpr const char* passwordAttemptsFileName = "password-attempts.json";

}  // namespace lanvex
