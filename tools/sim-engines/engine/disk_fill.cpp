/*
 * Appends zeros to one file at the rate passed in on each call. The amount due comes from the
 * whole time since the rate last changed, not from the gap between two calls, so a late call makes
 * up what is missing. Nothing is written between calls, so the caller must keep calling.
 */
#include "engine/disk_fill.h"

#include <algorithm>
#include <string>

#include "engine/engine_log.h"
#include "engine/file_growth.h"

namespace lanvex::sim {

DiskFill::DiskFill(const std::filesystem::path& dataDirectory) : path_(dataDirectory / "fill.bin") {}

Status DiskFill::advance(std::uint64_t bytesPerSecond, Clock::time_point now) {
  if (bytesPerSecond != bytesPerSecond_) {
    logLine(bytesPerSecond == 0 ? "no longer filling " + path_.string()
                                : "filling " + path_.string() + " with " + std::to_string(bytesPerSecond) +
                                      " bytes per second");
    bytesPerSecond_ = bytesPerSecond;
    since_ = now;
    written_ = 0;
    return {};
  }
  if (bytesPerSecond == 0) return {};
  const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - since_).count();
  const auto due = static_cast<std::uint64_t>(static_cast<double>(bytesPerSecond) * static_cast<double>(elapsed) / 1e6);
  // A late tick catches up in steps of a tenth of a second's worth at most, like the ticks on time.
  const std::uint64_t step = std::max<std::uint64_t>(1, bytesPerSecond / 10);
  // At 1000 bytes per second with 250 ms elapsed, `due` is 250 and `step` 100: pieces of 100, 100
  // and 50.
  while (written_ < due) {
    const std::uint64_t piece = std::min(step, due - written_);
    if (Status appended = appendZeros(path_, piece); !appended) return appended;
    written_ += piece;
  }
  return {};
}

}  // namespace lanvex::sim
