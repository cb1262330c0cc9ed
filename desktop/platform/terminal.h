// Where the process's standard error leads: the launcher shows live progress only on a terminal,
// and keeps a log file of its own when a windowed start left it no standard error at all.
#pragma once

namespace lanvex {

// True when the process's standard error is a terminal (a console on Windows).
bool standardErrorIsTerminal();

// True when the process has no standard error to write to (a windowed program started from the
// desktop, or a descriptor that was closed).
bool standardErrorLeadsNowhere();

// Makes standard output and standard error carry bytes exactly as written, so that what a program
// reads there is the same on every platform: Windows' C runtime would otherwise write each "\n" as
// "\r\n".
void keepStandardStreamsBinary();

}  // namespace lanvex
