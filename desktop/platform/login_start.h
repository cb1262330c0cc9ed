// Starting the launcher when the user logs in: one entry of the user's own that names this
// program with --at-login (the Run key's "Lanvex" value on Windows, the XDG autostart entry
// lanvex.desktop elsewhere). The state is read from the system each time, never from a file of
// the launcher's, so a change made outside the page shows in it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace lanvex {

// The argument the entry passes: the launcher then opens no browser and otherwise runs as usual.
inline constexpr std::string_view atLoginFlag = "--at-login";

// Whether the entry exists and starts `program` with atLoginFlag. An entry of another program,
// or one the desktop was told to skip, is not this program's.
Result<bool> loginStartEnabled(const std::filesystem::path& program);

// Makes or replaces the entry so that it starts `program` with atLoginFlag.
Status enableLoginStart(const std::filesystem::path& program);

// Removes the entry when it is this program's; another's is left alone.
Status disableLoginStart(const std::filesystem::path& program);

// The Exec value of a desktop entry that runs `arguments` (the program first): each argument
// quoted where the Desktop Entry rules need it, "%" doubled, and the value's own escapes applied
// last. Fails when an argument is not UTF-8 text, which a desktop entry cannot hold.
Result<std::string> desktopEntryExec(const std::vector<std::string>& arguments);

// The whole autostart entry that starts `program` with atLoginFlag.
Result<std::string> autostartDesktopEntry(const std::string& program);

// The Exec value of the [Desktop Entry] group of `entry`, when it has one that the desktop is not
// told to skip (Hidden=true, X-GNOME-Autostart-enabled=false); empty otherwise.
std::string activeDesktopEntryExec(std::string_view entry);

// The Run value that starts `program` (UTF-8) with atLoginFlag: the program always in double
// quotes, which no Windows path holds, so the whole path is one name whatever it holds.
Result<std::string> windowsRunCommand(const std::string& program);

}  // namespace lanvex
