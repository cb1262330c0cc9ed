#include "platform/tree_removal.h"

#include <string>

#include "platform/extended_path.h"
#include "platform/system_error.h"
#include "platform/wide_text.h"
#include "platform/windows_headers.h"

namespace lanvex {

namespace {

Error failed(const std::wstring& path, DWORD code) {
  // The extended-length prefix is the launcher's own; messages name the path as the user knows it.
  const std::wstring shown = path.starts_with(LR"(\\?\UNC\)") ? L"\\" + path.substr(7)
                             : path.starts_with(LR"(\\?\)")   ? path.substr(4)
                                                              : path;
  return Error{"remove " + utf16ToUtf8(shown) + ": " + systemErrorText(static_cast<int>(code))};
}

bool isMissing(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

Status removeEntry(const std::wstring& path, DWORD attributes) {
  // A read-only file cannot be deleted until the mark is gone.
  if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  const bool folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
  if (folder && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileExW((path + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      if (code != ERROR_FILE_NOT_FOUND) return failed(path, code);
    } else {
      Status inner;
      do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        inner = removeEntry(path + L"\\" + name, found.dwFileAttributes);
      } while (inner && FindNextFileW(search, &found));
      FindClose(search);
      if (!inner) return inner;
    }
  }
  // A junction or a folder link is a folder to the system: RemoveDirectory takes the link away.
  const BOOL removed = folder ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str());
  if (!removed && !isMissing(GetLastError())) return failed(path, GetLastError());
  return {};
}

}  // namespace

Status removeTree(const std::filesystem::path& path) {
  if (path.empty()) return {};
  const std::wstring name = extendedPath(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    return isMissing(code) ? Status{} : failed(name, code);
  }
  return removeEntry(name, attributes);
}

}  // namespace lanvex
