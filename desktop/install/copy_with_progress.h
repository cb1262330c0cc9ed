// Passing a download's bytes on while telling the user how far it has come: the first piece is
// always reported, then at most one report per 200 ms, and one more when the count reaches the
// expected total exactly, so a progress bar moves smoothly without flooding whoever listens.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

#include "util/result.h"

namespace lanvex {

// Bytes so far and the total expected, both signed 64-bit; called on the downloading thread.
using ProgressCallback = std::function<void(std::int64_t received, std::int64_t total)>;

// The pieces of a download are read and written at most this many bytes at a time.
inline constexpr std::size_t transferPieceSize = 131072;

// The least time between two timed progress reports.
inline constexpr std::chrono::milliseconds progressReportInterval{200};

// The HTTP client pushes the body piece by piece, so the copy is a sink that each piece is
// written through, rather than a loop that reads a source.
class CopyWithProgress {
 public:
  using Destination = std::function<Status(std::string_view piece)>;
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // `progress` may be empty (no reports); `clock` is the steady clock unless a test passes its own.
  CopyWithProgress(Destination destination, std::int64_t total, ProgressCallback progress, Clock clock = {});

  // Writes the piece to the destination whole, counts it and reports as described above. The
  // destination's failure is answered unchanged and nothing is counted for that piece.
  Status write(std::string_view piece);

  std::int64_t count() const { return count_; }

 private:
  Destination destination_;
  std::int64_t total_;
  ProgressCallback progress_;
  Clock clock_;
  std::int64_t count_ = 0;
  std::chrono::steady_clock::time_point lastReport_;
};

}  // namespace lanvex
