// Whether a person is watching: the launcher shows live progress only on a terminal.
#pragma once

namespace lanvex {

// True when the process's standard error is a terminal (a console on Windows).
bool standardErrorIsTerminal();

}  // namespace lanvex
