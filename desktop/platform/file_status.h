// What stands at a path, seen without following a final link. On Windows a junction or other
// reparse point counts as a link: the standard library there may follow it.
#pragma once

#include <filesystem>

namespace lanvex {

enum class EntryKind { missing, directory, regularFile, other, unreadable };

// The kind of the entry at `path`; `other` for links, devices, pipes and the like.
EntryKind entryKindWithoutFollowing(const std::filesystem::path& path);

}  // namespace lanvex
