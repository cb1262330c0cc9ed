// The operating system's own words for a failed call, for the platform layer's error messages.
#pragma once

#include <string>

namespace lanvex {

// Describes an error number (an errno value on POSIX, a GetLastError code on Windows) the way the
// launcher's messages quote it: "no such file or directory" on POSIX, the system's English
// sentence on Windows.
std::string systemErrorText(int code);

}  // namespace lanvex
