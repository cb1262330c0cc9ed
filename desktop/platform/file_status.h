// What stands at a path, seen without following a final link. On Windows a junction or other
// reparse point counts as a link: the standard library there may follow it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace lanvex {

enum class EntryKind { missing, directory, regularFile, other, unreadable };

struct EntryStatus {
  EntryKind kind = EntryKind::missing;
  std::uintmax_t size = 0;  // the byte count of a regular file, else 0
  std::string failure;      // the system's words for why the query failed, when `unreadable`
};

// The kind of the entry at `path` and, for a regular file, its size, from one query of the
// system; `other` for links, devices, pipes and the like.
EntryStatus entryWithoutFollowing(const std::filesystem::path& path);

// Whether anything stands at `path`, a link counting only when what it leads to exists.
bool entryExists(const std::filesystem::path& path);

inline EntryKind entryKindWithoutFollowing(const std::filesystem::path& path) { return entryWithoutFollowing(path).kind; }

}  // namespace lanvex
