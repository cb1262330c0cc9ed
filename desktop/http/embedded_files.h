// The dashboard page's files, compiled into the executable byte for byte.
#pragma once

#include <optional>
#include <string_view>

namespace lanvex {

// Answers the bytes of the embedded file named like "ui/app.js", or nothing when there is none.
std::optional<std::string_view> embeddedFile(std::string_view name);

}  // namespace lanvex
