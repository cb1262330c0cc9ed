/*
 * Builds owner-only directory chains for the launcher from the outermost missing parent inwards.
 * Both public functions go through createMissing, whose answer separates a directory made just now
 * from one that stood already. createOwnerOnlyFolder restricts only the latter: first the folder
 * itself, then its entries.
 */
#include "platform/private_directories.h"

#include <vector>

#include "platform/file_reading.h"
#include "platform/file_status.h"
#include "platform/owned_entries.h"
#include "platform/private_file.h"

namespace lanvex {

namespace {

// Whether a directory stands at `path`, also one reached through a link.
bool isDirectory(const std::filesystem::path& path) {
  const EntryKind kind = entryKindWithoutFollowing(path);
  std::error_code ignored;
  // The error_code overload does not throw; a failed lookup counts as no directory.
  return kind == EntryKind::directory || (kind == EntryKind::other && std::filesystem::is_directory(path, ignored));
}

// Creates what is missing of `path`; answers whether `path` itself was made.
Result<bool> createMissing(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> missing;
  for (auto current = path; !current.empty(); current = current.parent_path()) {
    if (entryKindWithoutFollowing(current) != EntryKind::missing) break;
    missing.push_back(current);
    // A root is its own parent, so without this test the loop would not end; a relative path ends
    // at the empty parent.
    if (current == current.parent_path()) break;
  }
  bool made = false;
  // Collected deepest first, so walked backwards: with only a present, a/b/c gives [a/b/c, a/b]
  // and a/b is made first. The last answer is thus the one for `path` itself.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    Result<bool> created = createPrivateDirectory(*it);
    if (!created) return created.error();
    made = *created;
  }
  if (!isDirectory(path)) return Error{"mkdir " + pathText(path) + ": not a directory"};
  return made;
}

}  // namespace

Status createPrivateDirectories(const std::filesystem::path& path) {
  Result<bool> created = createMissing(path);
  if (!created) return created.error();
  return {};
}

Status createOwnerOnlyFolder(const std::filesystem::path& folder) {
  Result<bool> created = createMissing(folder);
  if (!created) return created.error();
  if (*created) return {};
  if (Status restricted = restrictFolderToOwner(folder); !restricted) return restricted;
  return restrictEntriesToOwner(folder);
}

}  // namespace lanvex
