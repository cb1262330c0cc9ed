// Exclusive advisory locks on a lock file (`flock` on POSIX, `LockFileEx` on Windows). The system
// drops a lock when the process holding it ends in any way, so a crash never leaves one behind;
// the lock file itself stays and is simply locked again by the next holder.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "util/result.h"

namespace lanvex {

class FileLock {
 public:
  // Opens `path` (creating it owner-only, never through a link) and takes its lock if nobody
  // holds it; nullopt when another holder has it, in this process or another one.
  static Result<std::optional<FileLock>> tryAcquire(const std::filesystem::path& path);

  // Waits until the lock is free, asking `cancelled` between tries: fails with "cancelled" once
  // it says so.
  static Result<FileLock> acquire(const std::filesystem::path& path, const std::function<bool()>& cancelled,
                                  std::chrono::milliseconds retryInterval = std::chrono::milliseconds(100));

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();  // releases the lock

 private:
  explicit FileLock(std::intptr_t handle) : handle_(handle) {}
  void release();
  std::intptr_t handle_ = -1;  // a descriptor on POSIX, a HANDLE on Windows; -1 when none
};

}  // namespace lanvex
