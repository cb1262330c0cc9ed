// Work that the manager's stop may no longer want (a download, an extraction, an installation's
// flushes and checks) asks a cancel flag between its steps and, once the flag says so, ends with
// one message, whichever step it was in.
#pragma once

#include <functional>
#include <string_view>

namespace lanvex {

inline constexpr std::string_view cancelledMessage = "download cancelled";

// Whether the flag asks to stop now; an empty flag never does.
inline bool isCancelled(const std::function<bool()>& cancelled) { return cancelled && cancelled(); }

}  // namespace lanvex
