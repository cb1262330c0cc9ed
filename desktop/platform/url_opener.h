// Shows an address in the user's default web browser through the system's own URL handler.
#pragma once

#include <string>

#include "util/result.h"

namespace lanvex {

// Starts the system's URL handler on `url` (xdg-open on Linux, open on macOS, rundll32
// url.dll,FileProtocolHandler with a hidden window on Windows) and returns once it has started.
// The error is the start error only; what the handler or the browser do later is not noticed.
Status openUrl(const std::string& url);

}  // namespace lanvex
