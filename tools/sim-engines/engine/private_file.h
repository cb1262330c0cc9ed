// Whole-file writes for the engines' own data files.
#pragma once

#include <filesystem>
#include <string_view>

#include "util/result.h"

namespace lanvex::sim {

// Replaces `path` with `content`, owner-only (0600): written and flushed under a temporary name
// beside it, then made visible by one rename; the temporary is removed on failure.
Status writePrivateFile(const std::filesystem::path& path, std::string_view content);

// The whole content of `path`, or an error when it cannot be read.
Result<std::string> readWholeFile(const std::filesystem::path& path);

}  // namespace lanvex::sim
