// Reading a small file the launcher judges before it trusts it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "util/result.h"

namespace lanvex {

// How a bounded read of a file failed: at the open (the file could not be had at all) or later.
enum class ReadStage { open, read };

struct FileReadError {
  ReadStage stage;
  Error error;  // "open <path>: <reason>" or "read <path>: <reason>"
};

// Reads the file's first `limit` bytes (fewer when it is shorter). A final symbolic link is not
// followed, so a link swapped in after a status check is never read; the open never waits (a FIFO
// without a writer cannot hold it), and what it opened is refused with "open <path>: not a regular
// file" unless it is one, judged on the open file itself. The file is closed on every way out.
struct FileReadResult {
  std::string bytes;
  std::optional<FileReadError> failure;
};
FileReadResult readFilePrefix(const std::filesystem::path& path, std::size_t limit);

// Reads the file's last `limit` bytes (all of it when shorter), opened as readFilePrefix opens
// its file. The end is where the file ended at the open: what a writer appends meanwhile waits
// for the next read, and a file cut short meanwhile answers fewer bytes.
FileReadResult readFileSuffix(const std::filesystem::path& path, std::size_t limit);

// The whole of a small file the launcher keeps for itself, read as readFilePrefix reads: nothing
// when no entry stands at `path`; an error when it cannot be read, or holds more than `limit`
// bytes ("read <path>: longer than N bytes").
Result<std::optional<std::string>> readKeptFile(const std::filesystem::path& path, std::size_t limit);

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using OpenFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens a file for reading in binary mode; fails with "open <path>: <reason>".
Result<OpenFile> openFileForReading(const std::filesystem::path& path);

// The path as UTF-8 text for a message.
std::string pathText(const std::filesystem::path& path);

}  // namespace lanvex
