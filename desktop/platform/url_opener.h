// Shows an address or a local page in the user's default web browser through the system's own
// URL handler.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "util/result.h"

namespace lanvex {

// Starts the system's URL handler on `url` (xdg-open on Linux, open on macOS, rundll32
// url.dll,FileProtocolHandler with a hidden window on Windows) and returns once it has started.
// The error is the start error only; what the handler or the browser do later is not noticed.
Status openUrl(const std::string& url);

// The same for the local file `file`, given to the handler as its file URL.
Status openLocalFile(const std::filesystem::path& file);

// The file URL of `file` made absolute: "file:///home/u/x%20y.html", "file:///C:/Users/u/x.html",
// "file://server/share/x.html" (a Windows path in extended-length form loses its prefix).
std::string localFileUrl(const std::filesystem::path& file);

// "file://" + `host` + `path` (UTF-8, beginning with "/"), every byte of the path but letters,
// digits, "-._~", "/" and ":" percent-encoded: a handler's command line then holds no space,
// quote or other character it might read as something else.
std::string fileUrl(std::string_view host, std::string_view path);

}  // namespace lanvex
