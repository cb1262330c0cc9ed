#include "platform/file_status.h"

#include <cerrno>

#include <sys/stat.h>

#include "platform/system_error.h"

namespace lanvex {

EntryStatus entryWithoutFollowing(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {EntryKind::missing, 0, {}};
    return {EntryKind::unreadable, 0, systemErrorText(errno)};
  }
  if (S_ISREG(status.st_mode)) return {EntryKind::regularFile, static_cast<std::uintmax_t>(status.st_size), {}};
  if (S_ISDIR(status.st_mode)) return {EntryKind::directory, 0, {}};
  return {EntryKind::other, 0, {}};
}

bool entryExists(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

}  // namespace lanvex
