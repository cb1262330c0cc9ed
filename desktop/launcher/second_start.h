// A second interactive start on a folder that a running launcher holds: the user is sent to the
// running launcher's dashboard instead of getting a second server and second engines.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "util/result.h"

namespace lanvex {

// The dashboard address of the launcher holding `folder`, once it has written one; waits up to
// `patience` for it. Only an address this launcher itself would make is accepted.
Result<std::string> runningDashboardAddress(const std::filesystem::path& folder,
                                            std::chrono::milliseconds patience = std::chrono::seconds(5));

// What a second interactive start does: shows the running launcher's dashboard (the browser, or
// with LANVEX_NO_BROWSER=1 the log line "Lanvex is already running: <url>"), or ends the process
// with "another Lanvex is using <folder>" when no address comes.
void showRunningLauncher(const std::filesystem::path& folder);

}  // namespace lanvex
