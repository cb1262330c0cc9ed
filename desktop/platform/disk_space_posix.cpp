#include "platform/disk_space.h"

#include <sys/statvfs.h>

#include <cerrno>

#include "platform/file_reading.h"
#include "platform/system_error.h"

namespace lanvex {

Result<std::uint64_t> freeDiskBytes(const std::filesystem::path& path) {
  struct statvfs volume {};
  int outcome = 0;
  do {
    outcome = ::statvfs(path.c_str(), &volume);
  } while (outcome != 0 && errno == EINTR);
  if (outcome != 0) return Error{"free space of " + pathText(path) + ": " + systemErrorText(errno)};
  // f_bavail leaves out the blocks kept for the superuser, which the engines cannot use either.
  return static_cast<std::uint64_t>(volume.f_bavail) * static_cast<std::uint64_t>(volume.f_frsize);
}

}  // namespace lanvex
