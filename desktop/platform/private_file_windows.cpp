#include "platform/private_file.h"

#include "platform/file_reading.h"
#include "platform/system_error.h"
#include "platform/windows_headers.h"

namespace lanvex {

namespace {

Error failed(std::string_view operation, const std::filesystem::path& path) {
  return Error{std::string(operation) + " " + pathText(path) + ": " + systemErrorText(static_cast<int>(GetLastError()))};
}

HANDLE nativeHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

Result<PrivateFile> PrivateFile::createNew(const std::filesystem::path& path) {
  // CREATE_NEW never opens an existing file or follows a link at the path.
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return failed("open", path);
  return PrivateFile(reinterpret_cast<std::intptr_t>(handle), path);
}

Status PrivateFile::setPermissions(std::filesystem::perms) { return {}; }

Status appendToPrivateFile(const std::filesystem::path& path, std::string_view bytes) {
  // FILE_APPEND_DATA alone makes the write land at the end, as O_APPEND does.
  const HANDLE handle = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return failed("open", path);
  DWORD written = 0;
  const BOOL wrote = WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  const Status status = wrote && written == bytes.size() ? Status{} : failed("write", path);
  CloseHandle(handle);
  return status;
}

Status PrivateFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(nativeHandle(handle_), bytes.data(), piece, &written, nullptr)) return failed("write", path_);
    bytes.remove_prefix(written);
  }
  return {};
}

Status PrivateFile::flush() {
  if (!FlushFileBuffers(nativeHandle(handle_))) return failed("sync", path_);
  return {};
}

Status PrivateFile::close() {
  if (handle_ == -1) return {};
  const BOOL closed = CloseHandle(nativeHandle(handle_));
  handle_ = -1;
  if (!closed) return failed("close", path_);
  return {};
}

Status replacePath(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return Error{"rename " + pathText(from) + " " + pathText(to) + ": " + systemErrorText(static_cast<int>(GetLastError()))};
  }
  return {};
}

Status flushDirectory(const std::filesystem::path&) { return {}; }

}  // namespace lanvex
