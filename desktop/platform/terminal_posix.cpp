/*
 * Asks the system about standard error's descriptor; F_GETFD fails when that descriptor is not
 * open.
 */
#include "platform/terminal.h"

#include <fcntl.h>
#include <unistd.h>

namespace lanvex {

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

bool standardErrorLeadsNowhere() { return ::fcntl(STDERR_FILENO, F_GETFD) == -1; }

void keepStandardStreamsBinary() {}

}  // namespace lanvex
