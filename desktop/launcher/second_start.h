// A second interactive start on a folder that a running launcher holds: the user is sent to the
// running launcher's dashboard instead of getting a second server and second engines. A start
// that meets a launcher in the middle of its stop (the folder held, no address) waits for it to
// let the folder go and then starts in its place.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "instance/folder_claim.h"
#include "launcher/dashboard_url.h"
#include "util/result.h"

namespace lanvex {

// What a start finds at a folder: the folder claimed for itself, or the launcher holding it.
struct FolderTurn {
  std::optional<FolderClaim> claim;
  std::string runningAddress;  // the holder's dashboard address, when `claim` is empty
};

// Claims `folder`, or answers the dashboard address of the launcher holding it. A held folder
// without an address (a holder still starting, or one that is stopping and lets go once its
// engines have ended) is tried again, for its lock and for its address, until `patience` has
// passed; then folderInUse. Only an address this launcher itself would make counts, and only
// with the forwarding page that sends a browser to it.
Result<FolderTurn> claimOrFindHolder(const std::filesystem::path& folder,
                                     std::chrono::milliseconds patience = std::chrono::seconds(5));

// Makes the folder (owner-only), sends the log there as well when standard error leads nowhere,
// and claims it for this launcher; nothing when another launcher holds it, whose dashboard has
// then been shown (the browser on the holder's own forwarding page, or with LANVEX_NO_BROWSER=1
// the log line "Lanvex is already running: <url>", also when `browser` keeps it closed). A
// failure, "another Lanvex is using <folder>" among them, ends the process with its message.
std::optional<FolderClaim> claimOrShowRunningLauncher(const std::filesystem::path& folder, BrowserChoice browser);

}  // namespace lanvex
