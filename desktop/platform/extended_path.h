// Paths as the Windows API is given them. Defined only in Windows builds.
#pragma once

#include <filesystem>
#include <string>

namespace lanvex {

// The extended-length form ("\\?\C:\...", "\\?\UNC\server\share\...") of `path` made absolute
// against the working directory: the system takes it as written, so it may be longer than 260
// characters and no element of it (a folder named CON, a name ending in a dot) is read as a
// device or trimmed. A path already in that form, or one the form cannot express (an empty one),
// is kept.
std::wstring extendedPath(const std::filesystem::path& path);

}  // namespace lanvex
