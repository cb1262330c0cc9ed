#include "install/package_extraction.h"

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <archive.h>
#include <archive_entry.h>

#include "chain/patterns.h"
#include "install/copy_with_progress.h"
#include "install/windows_file_names.h"
#include "platform/file_reading.h"
#include "platform/private_directories.h"
#include "platform/private_file.h"
#include "util/cancellation.h"
#include "util/clean_path.h"
#include "util/text.h"

namespace lanvex {

namespace {

struct ArchiveDeleter {
  void operator()(archive* reader) const { archive_read_free(reader); }
};

std::vector<std::string_view> splitAtSlashes(std::string_view name) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t slash = name.find('/', start);
    parts.push_back(name.substr(start, slash - start));
    if (slash == std::string_view::npos) return parts;
    start = slash + 1;
  }
}

// The type flag of the entry the reader is on; a hard link reports the type of its target. Like
// other tar readers, libarchive reads a flag it does not know (contiguous "7" among them) as a
// plain file, and gives no way to see the flag itself: such an entry is written as one.
EntryType typeOf(archive_entry* entry) {
  if (archive_entry_hardlink(entry) != nullptr) return '1';
  switch (archive_entry_filetype(entry)) {
    case AE_IFREG: return '0';
    case AE_IFLNK: return '2';
    case AE_IFCHR: return '3';
    case AE_IFBLK: return '4';
    case AE_IFDIR: return '5';
    case AE_IFIFO: return '6';
    default: return '?';
  }
}

bool isUnsafeName(std::string_view written, const std::string& canonical, EntryType type, bool forWindows) {
  return canonical == "." || canonical != written || canonical.starts_with('/') || canonical.starts_with("../") ||
         canonical.find('\\') != std::string::npos || !allowedPackagePath(canonical, type) ||
         (forWindows && !isWindowsSafeName(canonical));
}

// Whether the file starts with a gzip stream's fixed ten-byte header (magic number, the deflate
// method). Asked on
// its own because the tar reader's open fails alike for a cut gzip stream and for bad tar data in
// a good one, and would take a plain tar as well.
bool startsAsGzip(std::FILE* file) {
  unsigned char start[10] = {};
  const bool read = std::fread(start, 1, sizeof start, file) == sizeof start;
  std::rewind(file);
  return read && start[0] == 0x1f && start[1] == 0x8b && start[2] == 0x08;
}

bool isRunnable(std::string_view name) { return name.starts_with("bin/") || name.starts_with("Contents/Resources/bin/"); }

// Writes the entry's declared number of bytes to a new file at `target`.
Status extractFile(archive* reader, const std::filesystem::path& target, const std::string& name, std::int64_t size,
                   std::vector<char>& buffer) {
  if (Status parent = createPrivateDirectories(target.parent_path()); !parent) return parent;
  Result<PrivateFile> file = PrivateFile::createNew(target);
  if (!file) return file.error();
  const Error failed{"chain package entry could not be extracted: " + name};
  std::int64_t remaining = size;
  while (remaining > 0) {
    const la_ssize_t count = archive_read_data(reader, buffer.data(), buffer.size());
    if (count <= 0 || count > remaining) return failed;
    if (!file->write(std::string_view(buffer.data(), static_cast<std::size_t>(count)))) return failed;
    remaining -= count;
  }
  if (isRunnable(name)) {
    if (Status runnable = file->setPermissions(std::filesystem::perms::owner_all); !runnable) return runnable;
  }
  if (!file->flush() || !file->close()) return failed;
  return {};
}

}  // namespace

bool allowedPackagePath(std::string_view name, EntryType type) {
  if (type == '5') {
    return name == "bin" || name == "Contents" || name == "Contents/Resources" || name == "Contents/Resources/bin" ||
           name == "Contents/Frameworks";
  }
  if (name == "chain-desktop.json") return true;
  if (name == "LICENSE") return type == '0';
  const std::vector<std::string_view> parts = splitAtSlashes(name);
  const bool inPlace = (parts.size() == 2 && parts[0] == "bin") ||
                       (parts.size() == 4 && parts[0] == "Contents" && parts[1] == "Resources" && parts[2] == "bin") ||
                       (parts.size() == 3 && parts[0] == "Contents" && parts[1] == "Frameworks");
  return inPlace && RE2::PartialMatch(parts.back(), packageFileNamePattern());
}

Status extractPackage(const std::filesystem::path& packagePath, const std::filesystem::path& destination,
                      std::string_view platformKey, const ExtractionLimits& limits, const std::function<bool()>& cancelled) {
  const bool forWindows = isWindowsPlatformKey(platformKey);
  std::unique_ptr<archive, ArchiveDeleter> reader(archive_read_new());
  if (!reader) return Error{"chain package reader: out of memory"};
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  archive_read_support_format_empty(reader.get());
  Result<OpenFile> file = openFileForReading(packagePath);
  if (!file) return file.error();
  if (!startsAsGzip(file->get())) return Error{"chain package is not valid gzip data"};
  // Opening already reads the first tar header, so a failure here is bad data inside the stream.
  if (archive_read_open_FILE(reader.get(), file->get()) != ARCHIVE_OK) return Error{"chain package tar data is invalid"};
  if (archive_filter_code(reader.get(), 0) != ARCHIVE_FILTER_GZIP) return Error{"chain package is not valid gzip data"};
  // The reader would unwrap a gzip inside the gzip too; what the one gzip holds must be the tar.
  if (archive_filter_count(reader.get()) != 2) return Error{"chain package tar data is invalid"};

  std::set<std::string> seen;
  std::int64_t total = 0;
  std::int64_t entries = 0;
  std::vector<char> buffer(transferPieceSize);
  for (;;) {
    if (isCancelled(cancelled)) return Error{std::string(cancelledMessage)};
    archive_entry* entry = nullptr;
    const int next = archive_read_next_header(reader.get(), &entry);
    if (next == ARCHIVE_EOF) return {};
    if (next != ARCHIVE_OK && next != ARCHIVE_WARN) return Error{"chain package tar data is invalid"};
    if (++entries > limits.entryCount) return Error{"package has too many entries"};

    const char* pathname = archive_entry_pathname(entry);
    const std::string written = pathname == nullptr ? "" : pathname;
    const std::string canonical = cleanPath(written);
    const EntryType type = typeOf(entry);
    if (isUnsafeName(written, canonical, type, forWindows)) return Error{"chain package contains an unsafe path: " + written};
    // Windows does not tell bin/a.exe from bin/A.EXE.
    if (!seen.insert(forWindows ? asciiLower(canonical) : canonical).second) {
      return Error{"chain package contains a duplicate path: " + canonical};
    }

    const std::filesystem::path target = destination / std::filesystem::path(canonical).make_preferred();
    if (type == '5') {
      if (Status created = createPrivateDirectories(target); !created) return created;
      continue;
    }
    if (type != '0') return Error{"chain package contains an unsupported entry: " + canonical};
    const std::int64_t size = archive_entry_size(entry);
    if (size < 0 || size > limits.fileSize) return Error{"chain package contains an unsupported entry: " + canonical};
    total += size;
    if (total > limits.totalSize) return Error{"chain package expands beyond the safe limit"};
    if (Status extracted = extractFile(reader.get(), target, canonical, size, buffer); !extracted) return extracted;
  }
}

}  // namespace lanvex
