// The engines' own log: a few lines on standard output, which the launcher appends to the
// engine's log file, so each line is written out at once.
#pragma once

#include <string_view>

namespace lanvex::sim {

// Writes "<UTC date and time> <text>" as one line to standard output and flushes it; safe from
// several threads at once.
void logLine(std::string_view text);

}  // namespace lanvex::sim
