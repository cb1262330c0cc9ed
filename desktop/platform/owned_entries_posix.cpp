#include "platform/owned_entries.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_reading.h"
#include "platform/system_error.h"

namespace lanvex {

namespace {

// One walk through the folder; `vanished` tells that a folder went while it was looked through,
// which ends the walk early.
Status restrictWalk(const std::filesystem::path& folder, bool& vanished) {
  std::error_code error;
  std::filesystem::recursive_directory_iterator it(folder, error);
  for (const std::filesystem::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
    const std::filesystem::path& entry = it->path();
    struct stat status {};
    if (::lstat(entry.c_str(), &status) != 0) {
      // An engine may remove what it made while the folder is looked through.
      if (errno == ENOENT) continue;
      return Error{"stat " + pathText(entry) + ": " + systemErrorText(errno)};
    }
    if (status.st_uid != ::geteuid()) return strangersEntry(entry);
    if (S_ISLNK(status.st_mode)) continue;  // its own permission bits mean nothing
    if (!S_ISDIR(status.st_mode) && (status.st_mode & S_IWOTH)) return strangersEntry(entry);
    if ((status.st_mode & 077) != 0 && ::chmod(entry.c_str(), status.st_mode & 07700) != 0 && errno != ENOENT) {
      return Error{"could not make " + pathText(entry) + " private: " + systemErrorText(errno)};
    }
  }
  vanished = error == std::errc::no_such_file_or_directory;
  if (error && !vanished) return Error{"read " + pathText(folder) + ": " + systemErrorText(error.value())};
  return {};
}

}  // namespace

Status restrictEntriesToOwner(const std::filesystem::path& folder) {
  // An engine may remove a folder of its own while it is looked through; the walk then starts
  // again, so that nothing after it goes unseen.
  constexpr int walks = 5;
  for (int walk = 1;; ++walk) {
    bool vanished = false;
    if (Status walked = restrictWalk(folder, vanished); !walked || !vanished) return walked;
    if (walk == walks) return Error{"read " + pathText(folder) + ": its content keeps changing"};
  }
}

}  // namespace lanvex
