#include "platform/disk_space.h"

#include "platform/extended_path.h"
#include "platform/file_reading.h"
#include "platform/system_error.h"
#include "platform/windows_headers.h"

namespace lanvex {

Result<std::uint64_t> freeDiskBytes(const std::filesystem::path& path) {
  // A folder given in extended form reaches past 260 characters; the call wants a folder's name to
  // end with a backslash, as a share's root must.
  std::wstring folder = extendedPath(path);
  if (!folder.empty() && folder.back() != L'\\') folder.push_back(L'\\');
  // The caller's share, which honours the user's disk quota, rather than the volume's whole.
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) {
    return Error{"free space of " + pathText(path) + ": " + systemErrorText(static_cast<int>(GetLastError()))};
  }
  return static_cast<std::uint64_t>(available.QuadPart);
}

}  // namespace lanvex
