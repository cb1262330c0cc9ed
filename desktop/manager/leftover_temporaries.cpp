/*
 * Sweeps the data root first, then each chain's versions directory, and picks entries by name
 * prefix alone. A chain is swept only while its install turn is held, so a running install keeps
 * its files. Failures are logged or passed over, and the caller hears of none.
 */
#include "manager/leftover_temporaries.h"

#include <array>
#include <string_view>

#include "install/install_turn.h"
#include "platform/file_reading.h"
#include "platform/file_status.h"
#include "platform/log.h"
#include "platform/tree_removal.h"

namespace lanvex {

namespace {

bool isTemporaryName(const std::string& name) {
  constexpr std::array<std::string_view, 3> prefixes = {".download-", ".install-", ".lanvex-"};
  for (const std::string_view prefix : prefixes) {
    // The name must be longer than the prefix: a bare `.install-` stays, `.install-ab` goes.
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

void removeTemporariesIn(const std::filesystem::path& directory) {
  std::error_code error;
  std::filesystem::directory_iterator entries(directory, error);
  if (error) return;
  // A failed increment turns the iterator into the end one, so an error halfway ends the loop.
  for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const std::filesystem::path path = entries->path();
    if (!isTemporaryName(path.filename().string())) continue;
    // A link is taken away itself, never what it points to.
    if (Status removed = removeTree(path); !removed) {
      logLine("could not " + removed.error().message);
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
    const std::filesystem::path chainDirectory = chains->path();
    if (entryKindWithoutFollowing(chainDirectory) != EntryKind::directory) continue;
    // Does not wait: an error and a turn held elsewhere both skip the chain. The lock lasts until
    // the end of this pass, past the sweep.
    Result<std::optional<FileLock>> turn = FileLock::tryAcquire(chainDirectory / installLockFileName);
    if (!turn || !*turn) continue;
    removeTemporariesIn(chainDirectory / "versions");
  }
}

}  // namespace lanvex
