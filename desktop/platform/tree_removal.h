// Removing a temporary tree: a folder with everything in it, or a single file.
#pragma once

#include <filesystem>

#include "util/result.h"

namespace lanvex {

// Removes `path` and, when it is a folder, everything inside it; a link (or on Windows a junction)
// is removed itself, never what it points to. A path that does not exist is no failure. Fails with
// "remove <path>: <reason>", naming what could not be removed. On Windows every path is used in
// extended-length form, so a long path or an element named like a device is removed as written.
Status removeTree(const std::filesystem::path& path);

}  // namespace lanvex
