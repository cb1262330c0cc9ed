// Directories the launcher makes for itself are owner-only.
#pragma once

#include <filesystem>

#include "util/result.h"

namespace lanvex {

// Creates `path` and every missing parent with owner-only permissions (0700; on Windows rules
// for the user and SYSTEM alone); existing directories keep theirs. Fails with
// "mkdir <path>: <reason>".
Status createPrivateDirectories(const std::filesystem::path& path);

// For a folder that the launcher keeps its data in (a data root, a chain's data directory):
// creates it as createPrivateDirectories does, and when it stood there already makes it and
// everything inside it owner-only the same way, refusing one that another user owns and what
// another user left inside (restrictEntriesToOwner).
Status createOwnerOnlyFolder(const std::filesystem::path& folder);

}  // namespace lanvex
