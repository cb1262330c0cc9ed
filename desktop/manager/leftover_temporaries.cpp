#include "manager/leftover_temporaries.h"

#include <array>
#include <string_view>

#include "install/install_turn.h"
#include "platform/file_reading.h"
#include "util/log.h"

namespace lanvex {

namespace {

bool isTemporaryName(const std::string& name) {
  constexpr std::array<std::string_view, 3> prefixes = {".download-", ".install-", ".lanvex-"};
  for (const std::string_view prefix : prefixes) {
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

void removeTemporariesIn(const std::filesystem::path& directory) {
  std::error_code error;
  std::filesystem::directory_iterator entries(directory, error);
  if (error) return;
  for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const std::filesystem::path path = entries->path();
    if (!isTemporaryName(path.filename().string())) continue;
    std::error_code removal;
    // remove_all takes a link itself away, never what it points to.
    std::filesystem::remove_all(path, removal);
    if (removal) {
      logLine("could not remove leftover " + pathText(path) + ": " + removal.message());
    } else {
      logLine("removed leftover " + pathText(path));
    }
  }
}

}  // namespace

void removeLeftoverTemporaries(const std::filesystem::path& managerDataRoot) {
  removeTemporariesIn(managerDataRoot);
  std::error_code error;
  std::filesystem::directory_iterator chains(managerDataRoot / "chains", error);
  if (error) return;
  for (; chains != std::filesystem::directory_iterator(); chains.increment(error)) {
    if (!chains->is_directory(error) || chains->is_symlink(error)) continue;
    const std::filesystem::path chainDirectory = chains->path();
    Result<std::optional<FileLock>> turn = FileLock::tryAcquire(chainDirectory / installLockFileName);
    if (!turn || !*turn) continue;
    removeTemporariesIn(chainDirectory / "versions");
  }
}

}  // namespace lanvex
