#include "platform/file_status.h"

#include "platform/extended_path.h"
#include "platform/system_error.h"
#include "platform/windows_headers.h"

namespace lanvex {

EntryStatus entryWithoutFollowing(const std::filesystem::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(extendedPath(path).c_str(), GetFileExInfoStandard, &data)) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return {EntryKind::missing, 0, {}};
    return {EntryKind::unreadable, 0, systemErrorText(static_cast<int>(code))};
  }
  const DWORD attributes = data.dwFileAttributes;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return {EntryKind::other, 0, {}};
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {EntryKind::directory, 0, {}};
  if (attributes & FILE_ATTRIBUTE_DEVICE) return {EntryKind::other, 0, {}};
  const std::uintmax_t size = (static_cast<std::uintmax_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return {EntryKind::regularFile, size, {}};
}

bool entryExists(const std::filesystem::path& path) {
  // Opening with no access right asks nothing of the file's rules, and follows a link to its end.
  const HANDLE handle = CreateFileW(extendedPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  CloseHandle(handle);
  return true;
}

}  // namespace lanvex
