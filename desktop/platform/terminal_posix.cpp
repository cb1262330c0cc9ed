#include "platform/terminal.h"

#include <unistd.h>

namespace lanvex {

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace lanvex
