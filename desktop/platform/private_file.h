// Files the launcher writes for itself: created new (never an existing file or a link followed),
// readable and writable by the owner only (on Windows: rules of their own that let in only the
// user and SYSTEM, never the parent folder's), flushed to stable storage before they count, and made
// visible by one rename whose directory is flushed too, so a power cut leaves either the old or
// the new content and never an empty file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "util/result.h"

namespace lanvex {

class PrivateFile {
 public:
  // Creates `path`, which must not exist yet, with owner read and write permission only.
  static Result<PrivateFile> createNew(const std::filesystem::path& path);

  // Creates a new file in `directory` named `prefix` followed by a random suffix.
  static Result<PrivateFile> createTemporary(const std::filesystem::path& directory, std::string_view prefix);

  // Sets the permission bits exactly (owner-only modes such as 0600 or 0700; ignored on Windows,
  // where the file's rules are owner-only from its creation).
  Status setPermissions(std::filesystem::perms permissions);

  Status write(std::string_view bytes);

  // Flushes what was written to stable storage.
  Status flush();

  // Closes the file, reporting a failure the system only tells at close.
  Status close();

  const std::filesystem::path& path() const { return path_; }

  PrivateFile(PrivateFile&& other) noexcept;
  PrivateFile& operator=(PrivateFile&& other) noexcept;
  PrivateFile(const PrivateFile&) = delete;
  PrivateFile& operator=(const PrivateFile&) = delete;
  ~PrivateFile();  // closes a file still open, quietly

 private:
  PrivateFile(std::intptr_t handle, std::filesystem::path path) : handle_(handle), path_(std::move(path)) {}
  std::intptr_t handle_ = -1;  // a descriptor on POSIX, a HANDLE on Windows; -1 once closed
  std::filesystem::path path_;
};

// Creates the directory `path` (its parent must exist) owner-only: 0700, or on Windows rules that
// let in only the user and SYSTEM and pass on to what is made inside. Answers true when it was
// made, false when a directory stands there already; fails with "mkdir <path>: <reason>".
Result<bool> createPrivateDirectory(const std::filesystem::path& path);

// Makes an existing folder that the launcher keeps its data in owner-only: refused when another
// user owns it, tightened when others may use it (mode bits beyond 0700; on Windows any
// rule beyond the user and SYSTEM, or rules inherited from the parent). Errors name the folder.
Status restrictFolderToOwner(const std::filesystem::path& folder);

// Creates a new directory in `parent` named `prefix` followed by a random suffix, with owner-only
// permissions (0700), and answers its path.
Result<std::filesystem::path> createPrivateTemporaryDirectory(const std::filesystem::path& parent, std::string_view prefix);

// Renames `from` to `to`, replacing a file at `to`. On Windows the move is written through, and
// with `WhenHeld::retry` a refusal because something holds a file open (a sharing violation,
// "access denied") is tried again for about 5 seconds before its message is returned.
enum class WhenHeld { retry, fail };
Status replacePath(const std::filesystem::path& from, const std::filesystem::path& to, WhenHeld whenHeld = WhenHeld::retry);

// Renames `from` to `to` unless something stands at `to` already: then it fails and changes
// nothing. On Windows the move is written through and retried when held, as `replacePath` does.
Status movePathWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Flushes a directory's entries (a rename or a new file in it) to stable storage; nothing to do on
// Windows, whose renames are written through.
Status flushDirectory(const std::filesystem::path& directory);
#if defined(_WIN32)
inline constexpr bool directoryEntriesNeedFlushing = false;
#else
inline constexpr bool directoryEntriesNeedFlushing = true;
#endif

// Writes `bytes` to a new file at `path` (never over an existing file or through a link), 0600,
// flushed and closed; a file that could not be written whole is removed again.
Status writeNewPrivateFile(const std::filesystem::path& path, std::string_view bytes);

// Appends `bytes` to `path` with one write, creating the file owner-only (0600) when it is missing;
// never through a link at the path.
Status appendToPrivateFile(const std::filesystem::path& path, std::string_view bytes);

// Writes `bytes` to `path` all or nothing: the directory is created (0700) if missing, the bytes go
// to a new ".lanvex-*" file beside the path (0600), which is flushed, closed and renamed over the
// path, and the directory is flushed. The temporary is gone on every way out; on failure the path
// is untouched and the error is the failed step's own.
Status atomicWritePrivateFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace lanvex
