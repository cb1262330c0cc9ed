// How much room is left on the volume that holds a folder.
#pragma once

#include <cstdint>
#include <filesystem>

#include "util/result.h"

namespace lanvex {

// The bytes this user may still write on the volume that holds `path` (an existing folder or file):
// what is free less what the system keeps back for itself. Fails with "free space of <path>: <reason>".
Result<std::uint64_t> freeDiskBytes(const std::filesystem::path& path);

}  // namespace lanvex
