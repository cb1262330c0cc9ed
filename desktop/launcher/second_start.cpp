#include "launcher/second_start.h"

#include <thread>

#include "launcher/dashboard_url.h"
#include "platform/file_reading.h"
#include "platform/log.h"
#include "platform/private_directories.h"

namespace lanvex {

namespace {

// The holder's address once it has published it, with the page that forwards to it.
std::optional<std::string> publishedAddress(const std::filesystem::path& folder) {
  const FileReadResult address = readFilePrefix(folder / dashboardAddressFileName, 256);
  if (address.failure || !isDashboardUrl(address.bytes)) return std::nullopt;
  const std::string expected = forwardingPage(address.bytes);
  const FileReadResult page = readFilePrefix(FolderClaim::dashboardPage(folder), expected.size() + 1);
  if (page.failure || page.bytes != expected) return std::nullopt;
  return address.bytes;
}

}  // namespace

Result<FolderTurn> claimOrFindHolder(const std::filesystem::path& folder, std::chrono::milliseconds patience) {
  const auto giveUp = std::chrono::steady_clock::now() + patience;
  for (;;) {
    Result<std::optional<FolderClaim>> claim = FolderClaim::tryClaim(folder);
    if (!claim) return claim.error();
    if (*claim) return FolderTurn{std::move(*claim), {}};
    // The holder writes its address only once its dashboard serves, and takes it away as soon as
    // it begins to stop: without one, either the address or the folder itself comes soon.
    if (std::optional<std::string> address = publishedAddress(folder)) return FolderTurn{std::nullopt, std::move(*address)};
    if (std::chrono::steady_clock::now() >= giveUp) return folderInUse(folder);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

std::optional<FolderClaim> claimOrShowRunningLauncher(const std::filesystem::path& folder, BrowserChoice browser) {
  if (Status created = createOwnerOnlyFolder(folder); !created) logFatal(created.error().message);
  keepLogFileWhenStandardErrorIsGone(folder / "lanvex.log");
  Result<FolderTurn> turn = claimOrFindHolder(folder);
  if (!turn) logFatal(turn.error().message);
  if (!turn->claim) {
    // The holder's own page: one of this start's own could be gone before the browser read it.
    publishDashboardUrl(turn->runningAddress, FolderClaim::dashboardPage(folder), "Lanvex is already running: ", browser);
  }
  return std::move(turn->claim);
}

}  // namespace lanvex
