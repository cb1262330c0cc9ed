// Removing one file the launcher made, so that whoever looks for it next finds nothing: a
// failure is reported, never passed over, since a file left behind may send others astray.
#pragma once

#include <filesystem>

#include "util/result.h"

namespace lanvex {

// Removes the file at `file`; a link there is removed itself, never what it leads to, and a path
// where nothing stands is no failure. Fails with "remove <path>: <reason>". On Windows the path is
// used in extended-length form (a long path or an element named like a device is removed as
// written), and a refusal because something holds the file open (a sharing violation, "access
// denied" while a deletion is pending) is tried again for about 2 seconds.
Status removeFile(const std::filesystem::path& file);

}  // namespace lanvex
