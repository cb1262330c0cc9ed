#include "platform/file_lock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/file_reading.h"
#include "platform/system_error.h"

namespace lanvex {

Result<std::optional<FileLock>> FileLock::tryAcquire(const std::filesystem::path& path) {
  // Close-on-exec: an engine that inherited the descriptor would keep the lock after we died.
  const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (descriptor < 0) return Error{"open " + pathText(path) + ": " + systemErrorText(errno)};
  int result;
  do {
    result = ::flock(descriptor, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const int code = errno;
    ::close(descriptor);
    if (code == EWOULDBLOCK) return std::optional<FileLock>();
    return Error{"lock " + pathText(path) + ": " + systemErrorText(code)};
  }
  return std::optional<FileLock>(FileLock(descriptor));
}

void FileLock::release() {
  // Closing the only descriptor of the open file drops its lock.
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

}  // namespace lanvex
