// The process log: standard error, each line "YYYY/MM/DD HH:MM:SS message" in UTC.
#pragma once

#include <string_view>

namespace lanvex {

// Writes one line, whole, even when several threads log at once.
void logLine(std::string_view message);

// Writes the line and ends the process with exit status 1.
[[noreturn]] void logFatal(std::string_view message);

}  // namespace lanvex
