#include "platform/file_lock.h"

#include <thread>
#include <utility>

namespace lanvex {

Result<FileLock> FileLock::acquire(const std::filesystem::path& path, const std::function<bool()>& cancelled,
                                   std::chrono::milliseconds retryInterval) {
  // Polling keeps the wait cancellable the same way on both systems; an install that waits here
  // waits for minutes at most, so the tries cost nothing worth a blocking call.
  for (;;) {
    Result<std::optional<FileLock>> tried = tryAcquire(path);
    if (!tried) return tried.error();
    if (*tried) return std::move(**tried);
    if (cancelled && cancelled()) return Error{"cancelled"};
    std::this_thread::sleep_for(retryInterval);
  }
}

FileLock::FileLock(FileLock&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

FileLock::~FileLock() { release(); }

}  // namespace lanvex
