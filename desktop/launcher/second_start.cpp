#include "launcher/second_start.h"

#include <thread>

#include "instance/folder_claim.h"
#include "launcher/dashboard_url.h"
#include "platform/file_reading.h"
#include "util/log.h"
#include "util/private_directories.h"

namespace lanvex {

Result<std::string> runningDashboardAddress(const std::filesystem::path& folder, std::chrono::milliseconds patience) {
  const auto giveUp = std::chrono::steady_clock::now() + patience;
  for (;;) {
    // The holder writes its address only once its dashboard serves, so a missing file is waited for.
    const FileReadResult read = readFilePrefix(folder / dashboardAddressFileName, 256);
    if (!read.failure && isDashboardUrl(read.bytes)) return read.bytes;
    if (std::chrono::steady_clock::now() >= giveUp) return folderInUse(folder);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

std::optional<FolderClaim> claimOrShowRunningLauncher(const std::filesystem::path& folder) {
  if (Status created = createOwnerOnlyFolder(folder); !created) logFatal(created.error().message);
  keepLogFileWhenStandardErrorIsGone(folder / "lanvex.log");
  Result<std::optional<FolderClaim>> claim = FolderClaim::tryClaim(folder);
  if (!claim) logFatal(claim.error().message);
  if (!*claim) showRunningLauncher(folder);
  return std::move(*claim);
}

void showRunningLauncher(const std::filesystem::path& folder) {
  const Result<std::string> address = runningDashboardAddress(folder);
  if (!address) logFatal(address.error().message);
  publishDashboardUrl(*address, "Lanvex is already running: ");
}

}  // namespace lanvex
