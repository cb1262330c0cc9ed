// What a folder takes on disk, as far as one walk through it can tell.
#pragma once

#include <cstdint>
#include <filesystem>

namespace lanvex {

// The sum of the sizes of the regular files in `folder` and all folders below it. Links (on
// Windows also junctions) are neither followed nor counted, and what cannot be read, or vanishes
// during the walk, counts as nothing: the engines write into the folder while it is walked.
std::uint64_t folderSize(const std::filesystem::path& folder);

}  // namespace lanvex
