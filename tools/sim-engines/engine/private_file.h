// Whole-file reads of the engines' own data files (they are written with atomicWritePrivateFile).
#pragma once

#include <filesystem>
#include <string>

#include "util/result.h"

namespace lanvex::sim {

// The whole content of `path`, or an error when it cannot be read.
Result<std::string> readWholeFile(const std::filesystem::path& path);

}  // namespace lanvex::sim
