// Where the launcher is and what its surroundings say about the user and the machine.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "util/result.h"

namespace lanvex {

// The full path of the running launcher's own executable file.
Result<std::filesystem::path> executablePath();

// The per-user configuration directory by the platform's convention: %AppData% on Windows,
// $HOME/Library/Application Support on macOS, otherwise $XDG_CONFIG_HOME when it is an absolute
// path, else $HOME/.config. Fails when the variables it rests on are empty or unset.
Result<std::filesystem::path> userConfigDir();

// The value of an environment variable as UTF-8; nullopt when it is unset, an empty text when it
// is set to nothing.
std::optional<std::string> environmentVariable(const std::string& name);

// The shortest lexically equivalent path: repeated separators, "." and ".." elements and a
// trailing separator resolved, by the platform's path rules, without touching the disk.
std::filesystem::path cleanFilePath(const std::filesystem::path& path);

// How many logical processors this process may run on; at least 1.
unsigned logicalProcessorCount();

}  // namespace lanvex
