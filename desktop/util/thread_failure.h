// The words for a thread that the system would not make. std::thread reports it by throwing
// std::system_error; every place that makes a thread catches that and carries on with this
// message, so running out of threads is a failure like any other, never the end of the process.
#pragma once

#include <cctype>
#include <string>
#include <system_error>

namespace lanvex {

// "cannot start a thread: resource temporarily unavailable".
inline std::string threadStartFailure(const std::system_error& failure) {
  std::string reason = failure.code().message();
  if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  return "cannot start a thread: " + reason;
}

}  // namespace lanvex
