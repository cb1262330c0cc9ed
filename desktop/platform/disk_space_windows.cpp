#include "platform/disk_space.h"

#include "platform/file_reading.h"
#include "platform/system_error.h"
#include "platform/windows_headers.h"

namespace lanvex {

Result<std::uint64_t> freeDiskBytes(const std::filesystem::path& path) {
  // The caller's share, which honours the user's disk quota, rather than the volume's whole.
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(path.c_str(), &available, nullptr, nullptr)) {
    return Error{"free space of " + pathText(path) + ": " + systemErrorText(static_cast<int>(GetLastError()))};
  }
  return static_cast<std::uint64_t>(available.QuadPart);
}

}  // namespace lanvex
