// Process entry: chooses the mode from the command line and from a chain definition beside the
// executable.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "util/result.h"

namespace lanvex {

enum class LaunchMode { nativeCommand, packagedChain, universalManager };

// The interactive mode for an executable in `executableDirectory`: a packaged chain when an
// entry named chain-desktop.json exists there (of any kind; a link is not followed), the manager
// when it does not, an error when its status cannot be read.
Result<LaunchMode> chooseInteractiveMode(const std::filesystem::path& executableDirectory);

// Whether the arguments ask for a start at login (the first after the program's name is
// --at-login, as the login entry passes it): no browser is opened then.
bool isStartAtLogin(const std::vector<std::string>& arguments);

// Runs the launcher; answers the process's exit status.
int runLauncher(const std::vector<std::string>& arguments);

}  // namespace lanvex
