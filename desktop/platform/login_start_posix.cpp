// The XDG autostart entry: lanvex.desktop in the autostart folder of the user's configuration
// directory, which the desktop runs at login.
#include "platform/login_start.h"

#include "platform/file_reading.h"
#include "platform/file_removal.h"
#include "platform/file_status.h"
#include "platform/paths.h"
#include "platform/private_file.h"

namespace lanvex {

namespace {

// A desktop entry is a few lines; anything longer is not ours.
constexpr std::size_t entryReadLimit = 64 * 1024;

Result<std::filesystem::path> autostartEntryPath() {
  Result<std::filesystem::path> config = userConfigDir();
  if (!config) return config.error();
  return *config / "autostart" / "lanvex.desktop";
}

// Whether the entry at `path` starts `program` at login. Only a regular file counts: the read
// never follows a link there.
Result<bool> entryStartsProgram(const std::filesystem::path& path, const std::filesystem::path& program) {
  Result<std::string> wanted = desktopEntryExec({program.string(), std::string(atLoginFlag)});
  if (!wanted) return wanted.error();
  const EntryStatus entry = entryWithoutFollowing(path);
  if (entry.kind == EntryKind::missing) return false;
  if (entry.kind == EntryKind::unreadable) return Error{"lstat " + pathText(path) + ": " + entry.failure};
  if (entry.kind != EntryKind::regularFile) return false;
  const FileReadResult read = readFilePrefix(path, entryReadLimit + 1);
  if (read.failure) return read.failure->error;
  return read.bytes.size() <= entryReadLimit && activeDesktopEntryExec(read.bytes) == *wanted;
}

}  // namespace

Result<bool> loginStartEnabled(const std::filesystem::path& program) {
  Result<std::filesystem::path> path = autostartEntryPath();
  if (!path) return path.error();
  return entryStartsProgram(*path, program);
}

Status enableLoginStart(const std::filesystem::path& program) {
  Result<std::filesystem::path> path = autostartEntryPath();
  if (!path) return path.error();
  Result<std::string> entry = autostartDesktopEntry(program.string());
  if (!entry) return entry.error();
  // The rename replaces whatever stands at the path, a link itself included, never its target.
  return atomicWritePrivateFile(*path, *entry);
}

Status disableLoginStart(const std::filesystem::path& program) {
  Result<std::filesystem::path> path = autostartEntryPath();
  if (!path) return path.error();
  Result<bool> ours = entryStartsProgram(*path, program);
  if (!ours) return ours.error();
  if (!*ours) return {};
  return removeFile(*path);
}

}  // namespace lanvex
