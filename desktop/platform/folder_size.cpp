#include "platform/folder_size.h"

#include <system_error>
#include <vector>

#include "platform/file_status.h"

namespace lanvex {

std::uint64_t folderSize(const std::filesystem::path& folder) {
  std::uint64_t total = 0;
  std::vector<std::filesystem::path> pending{folder};
  while (!pending.empty()) {
    const std::filesystem::path current = std::move(pending.back());
    pending.pop_back();
    // A folder that cannot be listed, or stops listing half-way, loses only its own rest.
    std::error_code failure;
    std::filesystem::directory_iterator entries(current, failure);
    for (const std::filesystem::directory_iterator end; !failure && entries != end; entries.increment(failure)) {
      // Judged by the platform, which counts a junction as a link where the standard library may not.
      const EntryStatus entry = entryWithoutFollowing(entries->path());
      if (entry.kind == EntryKind::regularFile) total += entry.size;
      if (entry.kind == EntryKind::directory) pending.push_back(entries->path());
    }
  }
  return total;
}

}  // namespace lanvex
