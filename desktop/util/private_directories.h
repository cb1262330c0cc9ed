// Directories the launcher makes for itself are owner-only.
#pragma once

#include <filesystem>

#include "util/result.h"

namespace lanvex {

// Creates `path` and every missing parent with owner-only permissions (0700); existing
// directories keep theirs. Fails with "mkdir <path>: <reason>".
Status createPrivateDirectories(const std::filesystem::path& path);

}  // namespace lanvex
