// The process log: standard error, each line "YYYY/MM/DD HH:MM:SS message" in UTC.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace lanvex {

// Writes one line, whole, even when several threads log at once.
void logLine(std::string_view message);

// Writes the line and ends the process with exit status 1.
[[noreturn]] void logFatal(std::string_view message);

// How large the log file may grow before it is renamed to its ".1" copy.
inline constexpr std::uintmax_t logFileLimit = 1024 * 1024;

// Where the lines go when standard error leads nowhere (a windowed program started from the
// desktop), so that the dashboard address can still be found: from now on each line is appended
// to `file` too, created owner-only; once it holds `logFileLimit` bytes or more it is renamed to
// `file` + ".1", replacing the older copy. Does nothing while standard error leads somewhere.
void keepLogFileWhenStandardErrorIsGone(const std::filesystem::path& file);

}  // namespace lanvex
