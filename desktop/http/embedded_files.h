// The dashboard page's files, compiled into the executable byte for byte.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace lanvex {

struct EmbeddedFile {
  std::string_view name;  // like "ui/app.js"
  std::string_view bytes;
};

// Every embedded file, in the order of their names.
std::span<const EmbeddedFile> embeddedFiles();

// Answers the bytes of the embedded file named like "ui/app.js", or nothing when there is none.
std::optional<std::string_view> embeddedFile(std::string_view name);

}  // namespace lanvex
