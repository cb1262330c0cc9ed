#include "platform/private_file.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/extended_path.h"
#include "platform/file_reading.h"
#include "platform/owner_only_security.h"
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
  SECURITY_ATTRIBUTES* ownerOnly = ownerOnlyAttributes(OwnerOnlyKind::file);
  if (ownerOnly == nullptr) return failed("open", path);
  // CREATE_NEW never opens an existing file or follows a link at the path.
  HANDLE handle = CreateFileW(extendedPath(path).c_str(), GENERIC_WRITE, 0, ownerOnly, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return failed("open", path);
  return PrivateFile(reinterpret_cast<std::intptr_t>(handle), path);
}

Status PrivateFile::setPermissions(std::filesystem::perms) { return {}; }

Status appendToPrivateFile(const std::filesystem::path& path, std::string_view bytes) {
  SECURITY_ATTRIBUTES* ownerOnly = ownerOnlyAttributes(OwnerOnlyKind::file);
  if (ownerOnly == nullptr) return failed("open", path);
  // FILE_APPEND_DATA alone makes the write land at the end, as O_APPEND does. The rules apply
  // when the file is made here.
  const HANDLE handle = CreateFileW(extendedPath(path).c_str(), FILE_APPEND_DATA,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, ownerOnly, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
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

Result<bool> createPrivateDirectory(const std::filesystem::path& path) {
  SECURITY_ATTRIBUTES* ownerOnly = ownerOnlyAttributes(OwnerOnlyKind::directory);
  if (ownerOnly == nullptr) return failed("mkdir", path);
  const std::wstring name = extendedPath(path);
  if (!CreateDirectoryW(name.c_str(), ownerOnly)) {
    const DWORD code = GetLastError();
    const DWORD existing = GetFileAttributesW(name.c_str());
    if (code == ERROR_ALREADY_EXISTS && existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY)) return false;
    SetLastError(code);
    return failed("mkdir", path);
  }
  return true;
}

Status restrictFolderToOwner(const std::filesystem::path& folder) {
  Result<bool> owned = ownedByCurrentUser(folder);
  if (owned && !*owned) return Error{pathText(folder) + " belongs to another user; Lanvex keeps its data only in a folder of its own"};
  Result<bool> ownerOnly = owned ? hasOwnerOnlyRules(folder) : Result<bool>(owned.error());
  Status tightened = !ownerOnly ? Status(ownerOnly.error()) : *ownerOnly ? Status{} : setOwnerOnlyRules(folder, OwnerOnlyKind::directory);
  if (!tightened) return Error{"could not make " + pathText(folder) + " private: " + tightened.error().message};
  return {};
}

namespace {

Status movePath(const std::filesystem::path& from, const std::filesystem::path& to, DWORD flags, WhenHeld whenHeld) {
  const std::wstring source = extendedPath(from);
  const std::wstring target = extendedPath(to);
  // Virus scanners and indexers open new files for a moment, and a folder cannot be renamed while
  // any file in it is open: such a refusal passes, so it is tried again for about 5 seconds.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  auto pause = std::chrono::milliseconds(20);
  for (;;) {
    if (MoveFileExW(source.c_str(), target.c_str(), flags | MOVEFILE_WRITE_THROUGH)) return {};
    const DWORD code = GetLastError();
    const bool held = code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED || code == ERROR_LOCK_VIOLATION;
    if (!held || whenHeld == WhenHeld::fail || std::chrono::steady_clock::now() + pause > giveUp) {
      return Error{"rename " + pathText(from) + " " + pathText(to) + ": " + systemErrorText(static_cast<int>(code))};
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(500));
  }
}

}  // namespace

Status replacePath(const std::filesystem::path& from, const std::filesystem::path& to, WhenHeld whenHeld) {
  return movePath(from, to, MOVEFILE_REPLACE_EXISTING, whenHeld);
}

Status movePathWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  return movePath(from, to, 0, WhenHeld::retry);
}

Status flushDirectory(const std::filesystem::path&) { return {}; }

}  // namespace lanvex
