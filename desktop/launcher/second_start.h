// A second interactive start on a folder that a running launcher holds: the user is sent to the
// running launcher's dashboard instead of getting a second server and second engines.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "instance/folder_claim.h"
#include "util/result.h"

namespace lanvex {

// The dashboard address of the launcher holding `folder`, once it has written one; waits up to
// `patience` for it. Only an address this launcher itself would make is accepted.
Result<std::string> runningDashboardAddress(const std::filesystem::path& folder,
                                            std::chrono::milliseconds patience = std::chrono::seconds(5));

// Makes the folder (owner-only), sends the log there as well when standard error leads nowhere,
// and claims it for this launcher; nothing when another launcher holds it, whose dashboard has
// then been shown. A failure ends the process with its message.
std::optional<FolderClaim> claimOrShowRunningLauncher(const std::filesystem::path& folder);

// What a second interactive start does: shows the running launcher's dashboard (the browser, or
// with LANVEX_NO_BROWSER=1 the log line "Lanvex is already running: <url>"), or ends the process
// with "another Lanvex is using <folder>" when no address comes.
void showRunningLauncher(const std::filesystem::path& folder);

}  // namespace lanvex
