// Access rules that keep a file or folder to its user: a protected list (nothing inherited from
// the parent) that grants full control to the current user and to SYSTEM, as Windows' own tools
// do, and nothing to anyone else. A folder's rules pass to everything made inside it. Defined only
// in Windows builds.
#pragma once

#include <filesystem>

#include "platform/windows_headers.h"
#include "util/result.h"

namespace lanvex {

enum class OwnerOnlyKind { file, directory };

// Security attributes that create a file or directory with owner-only rules; null when the rules
// could not be built (the caller then fails with GetLastError's reason).
SECURITY_ATTRIBUTES* ownerOnlyAttributes(OwnerOnlyKind kind);

// Whether the rules on `path` let no one but the current user and SYSTEM in, and the user in: a
// protected list of grants to those two alone, the user's among them (denials are kept as they are).
Result<bool> hasOwnerOnlyRules(const std::filesystem::path& path);

// Whether `path` is owned by the current user, or by the Administrators group or SYSTEM as what
// an elevated program of the user's makes is; any other owner could change its rules back.
Result<bool> ownedByCurrentUser(const std::filesystem::path& path);

// Replaces the rules on `path` with owner-only ones; what inherits inside a folder is updated too.
Status setOwnerOnlyRules(const std::filesystem::path& path, OwnerOnlyKind kind);

}  // namespace lanvex
