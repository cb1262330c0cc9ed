#include "platform/terminal.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include "platform/windows_headers.h"

namespace lanvex {

bool standardErrorIsTerminal() { return ::_isatty(::_fileno(stderr)) != 0; }

bool standardErrorLeadsNowhere() {
  // A windowed program started from Explorer gets no standard handles at all.
  const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  return handle == nullptr || handle == INVALID_HANDLE_VALUE;
}

void keepStandardStreamsBinary() {
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
}

}  // namespace lanvex
