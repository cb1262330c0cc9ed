// What a crashed or killed launcher leaves behind: partial downloads (up to a package's size
// limit), half-extracted versions and half-written private files. Nothing else ever removes them,
// and each lost attempt can hold gigabytes.
#pragma once

#include <filesystem>

namespace lanvex {

// Removes the `.download-*`, `.install-*` and `.lanvex-*` entries in the manager data root and in
// every chains/TICKER/versions, logging each. Runs at the manager's start under its claim on the
// root; a chain whose install turn is taken (a native install running beside) is left alone.
void removeLeftoverTemporaries(const std::filesystem::path& managerDataRoot);

}  // namespace lanvex
