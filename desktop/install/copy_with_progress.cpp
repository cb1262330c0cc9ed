#include "install/copy_with_progress.h"

namespace lanvex {

CopyWithProgress::CopyWithProgress(Destination destination, std::int64_t total, ProgressCallback progress, Clock clock)
    : destination_(std::move(destination)),
      total_(total),
      progress_(std::move(progress)),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      // A second ago, so that the first piece is always reported.
      lastReport_(clock_() - std::chrono::seconds(1)) {}

Status CopyWithProgress::write(std::string_view piece) {
  if (piece.empty()) return {};
  if (Status written = destination_(piece); !written) return written;
  count_ += static_cast<std::int64_t>(piece.size());
  if (progress_) {
    const auto now = clock_();
    if (now - lastReport_ >= progressReportInterval || count_ == total_) {
      progress_(count_, total_);
      lastReport_ = now;
    }
  }
  return {};
}

}  // namespace lanvex
