// Where an engine's executable is: its base name with the platform's suffix, directly in the
// chain's bin directory, as a regular file and never through a link.
#pragma once

#include <filesystem>
#include <string>

#include "util/result.h"

namespace lanvex {

// The engine file for `baseName` in `binDir`, or "the signed <file> engine is missing from <binDir>".
Result<std::filesystem::path> engineExecutable(const std::filesystem::path& binDir, const std::string& baseName);

}  // namespace lanvex
