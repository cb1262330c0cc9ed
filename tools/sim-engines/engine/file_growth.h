// Growing a file with bytes that take real room on the disk, as a database's growth does: zeros
// written out, never a hole that a sparse file would leave.
#pragma once

#include <cstdint>
#include <filesystem>

#include "util/result.h"

namespace lanvex::sim {

// Appends `count` zero bytes to `path` (created owner-only when missing); fails with the failed
// write's reason, such as "write <path>: no space left on device", once part or none of them fit.
Status appendZeros(const std::filesystem::path& path, std::uint64_t count);

}  // namespace lanvex::sim
