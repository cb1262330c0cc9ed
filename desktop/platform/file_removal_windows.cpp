#include "platform/file_removal.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "platform/extended_path.h"
#include "platform/file_reading.h"
#include "platform/system_error.h"
#include "platform/windows_headers.h"

namespace lanvex {

Status removeFile(const std::filesystem::path& file) {
  const std::wstring name = extendedPath(file);
  // Virus scanners and indexers open new files for a moment without sharing deletion; such a
  // refusal passes soon. The launcher's own readers share deletion and never stand in the way.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  auto pause = std::chrono::milliseconds(20);
  for (;;) {
    if (DeleteFileW(name.c_str())) return {};
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return {};
    // A folder is refused with "access denied" too, and no waiting changes that.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    const bool held =
        !folder && (code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED || code == ERROR_LOCK_VIOLATION);
    if (!held || std::chrono::steady_clock::now() + pause > giveUp) {
      return Error{"remove " + pathText(file) + ": " + systemErrorText(static_cast<int>(code))};
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(250));
  }
}

}  // namespace lanvex
