#include "platform/file_lock.h"

#include "platform/extended_path.h"
#include "platform/file_reading.h"
#include "platform/owner_only_security.h"
#include "platform/system_error.h"
#include "platform/windows_headers.h"

namespace lanvex {

Result<std::optional<FileLock>> FileLock::tryAcquire(const std::filesystem::path& path) {
  // Shared opening lets a second launcher reach the lock call; the handle is not inheritable, so
  // no engine can keep the lock after we died.
  SECURITY_ATTRIBUTES* ownerOnly = ownerOnlyAttributes(OwnerOnlyKind::file);
  const HANDLE handle = ownerOnly == nullptr ? INVALID_HANDLE_VALUE
                        : CreateFileW(extendedPath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, ownerOnly, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return Error{"open " + pathText(path) + ": " + systemErrorText(static_cast<int>(GetLastError()))};
  }
  OVERLAPPED at{};
  if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const DWORD code = GetLastError();
    CloseHandle(handle);
    if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) return std::optional<FileLock>();
    return Error{"lock " + pathText(path) + ": " + systemErrorText(static_cast<int>(code))};
  }
  return std::optional<FileLock>(FileLock(reinterpret_cast<std::intptr_t>(handle)));
}

void FileLock::release() {
  // Closing the handle releases its locks.
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
}

}  // namespace lanvex
