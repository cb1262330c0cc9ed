// The fill switch's writer: zeros appended to "fill.bin" in the node's data directory at the rate
// the switch sets, in real time, so that the disk that holds the chain runs out of space while
// the launcher watches it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "util/result.h"

namespace lanvex::sim {

class DiskFill {
 public:
  using Clock = std::chrono::steady_clock;

  explicit DiskFill(const std::filesystem::path& dataDirectory);

  // Brings the file to what `bytesPerSecond` has asked for since that rate was first seen (a new
  // rate counts from `now`; 0 writes nothing), in writes of at most a tenth of a second's worth,
  // and logs each change of rate. Fails with the failed write's reason, such as
  // "write <path>: no space left on device".
  Status advance(std::uint64_t bytesPerSecond, Clock::time_point now);

  const std::filesystem::path& path() const { return path_; }

 private:
  const std::filesystem::path path_;
  std::uint64_t bytesPerSecond_ = 0;
  Clock::time_point since_;
  std::uint64_t written_ = 0;  // bytes written since `since_`
};

}  // namespace lanvex::sim
