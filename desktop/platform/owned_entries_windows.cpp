#include "platform/owned_entries.h"

#include <string>

#include "platform/extended_path.h"
#include "platform/file_reading.h"
#include "platform/owner_only_security.h"
#include "platform/system_error.h"
#include "platform/windows_headers.h"

namespace lanvex {

namespace {

Status restrictEntry(const std::filesystem::path& entry, DWORD attributes);

Status restrictInside(const std::filesystem::path& folder) {
  WIN32_FIND_DATAW found{};
  const std::wstring pattern = extendedPath(folder) + L"\\*";
  const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return {};
    return Error{"read " + pathText(folder) + ": " + systemErrorText(static_cast<int>(code))};
  }
  Status result;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    result = restrictEntry(folder / name, found.dwFileAttributes);
  } while (result && FindNextFileW(search, &found));
  FindClose(search);
  return result;
}

// The entry is judged before what is inside it, so a folder of another user's is never looked into.
Status restrictEntry(const std::filesystem::path& entry, DWORD attributes) {
  const Result<bool> owned = ownedByCurrentUser(entry);
  if (!owned) return owned.error();
  if (!*owned) return strangersEntry(entry);
  // A junction or a link is judged by its owner alone; what it leads to is not the folder's.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return {};
  const bool folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
  const Result<bool> ownerOnly = hasOwnerOnlyRules(entry);
  if (!ownerOnly) return ownerOnly.error();
  if (!*ownerOnly) {
    const Status tightened = setOwnerOnlyRules(entry, folder ? OwnerOnlyKind::directory : OwnerOnlyKind::file);
    if (!tightened) return Error{"could not make " + pathText(entry) + " private: " + tightened.error().message};
  }
  return folder ? restrictInside(entry) : Status{};
}

}  // namespace

Status restrictEntriesToOwner(const std::filesystem::path& folder) { return restrictInside(folder); }

}  // namespace lanvex
