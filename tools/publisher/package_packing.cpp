#include "package_packing.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include <archive.h>
#include <archive_entry.h>

#include "install/chain_installation.h"
#include "install/copy_with_progress.h"
#include "install/package_extraction.h"
#include "platform/file_reading.h"
#include "platform/private_file.h"
#include "platform/removed_on_exit.h"
#include "util/sha256.h"
#include "util/text.h"

namespace lanvex::publisher {

namespace {

struct WriterDeleter {
  void operator()(archive* writer) const { archive_write_free(writer); }
};
struct EntryDeleter {
  void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};

Error archiveError(archive* writer, std::string_view what) {
  const char* reason = archive_error_string(writer);
  return Error{std::string(what) + ": " + (reason != nullptr ? reason : "archive error")};
}

// Every path under `source` relative to it, in the order tar entries are written.
Result<std::vector<std::filesystem::path>> sortedTree(const std::filesystem::path& source) {
  std::vector<std::filesystem::path> paths;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(source, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    paths.push_back(it->path().lexically_relative(source));
  }
  if (error) return Error{"read " + source.string() + ": " + error.message()};
  std::sort(paths.begin(), paths.end(), [](const auto& a, const auto& b) { return a.generic_string() < b.generic_string(); });
  return paths;
}

// What a file looked like when its entry's header was written.
struct FileState {
  std::uintmax_t size = 0;
  std::filesystem::file_time_type modified;
};

Result<FileState> fileState(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return Error{"stat " + path.string() + ": " + error.message()};
  const auto modified = std::filesystem::last_write_time(path, error);
  if (error) return Error{"stat " + path.string() + ": " + error.message()};
  return FileState{size, modified};
}

// Streams exactly the size the header declared, in pieces (engine files may be large). A file that
// ends early, goes on past that size, or was written to meanwhile would be signed as something it
// never was: the tar writer pads a short file with zeros and cuts a long one.
Status writeContent(archive* writer, const std::filesystem::path& path, const std::string& name, const FileState& header,
                    const PieceObserver& afterPiece) {
  const Error changed{pathText(path) + " changed while it was packed"};
  Result<OpenFile> file = openFileForReading(path);
  if (!file) return file.error();
  std::vector<char> buffer(transferPieceSize);
  for (std::uintmax_t remaining = header.size; remaining > 0;) {
    const std::size_t count = std::fread(buffer.data(), 1, std::min<std::uintmax_t>(remaining, buffer.size()), file->get());
    if (count == 0) return std::ferror(file->get()) ? Error{"read " + pathText(path) + ": failed"} : changed;
    if (archive_write_data(writer, buffer.data(), count) != static_cast<la_ssize_t>(count)) return archiveError(writer, "write " + name);
    remaining -= count;
    if (afterPiece) afterPiece(path);
  }
  if (std::fgetc(file->get()) != EOF) return changed;
  Result<FileState> after = fileState(path);
  if (!after) return after.error();
  if (after->size != header.size || after->modified != header.modified) return changed;
  return {};
}

Status writeEntry(archive* writer, const std::filesystem::path& source, const std::filesystem::path& relative,
                  const PieceObserver& afterPiece) {
  const std::filesystem::path path = source / relative;
  const std::string name = relative.generic_string();
  std::error_code error;
  const auto status = std::filesystem::symlink_status(path, error);
  if (error) return Error{"lstat " + path.string() + ": " + error.message()};
  std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
  archive_entry_set_pathname(entry.get(), name.c_str());
  archive_entry_set_uid(entry.get(), 0);
  archive_entry_set_gid(entry.get(), 0);
  archive_entry_set_mtime(entry.get(), 0, 0);
  const bool runnable = name.starts_with("bin/") || name.starts_with("Contents/Resources/bin/");
  std::optional<FileState> content;
  switch (status.type()) {
    case std::filesystem::file_type::directory:
      // The tar writer would name a directory with a trailing slash, which extraction refuses as
      // not canonical; a directory's name is checked here and the directory itself comes into
      // being on extraction, for the files in it.
      if (!allowedPackagePath(name, '5')) return Error{"chain package contains an unsafe path: " + name};
      return {};
    case std::filesystem::file_type::regular: {
      Result<FileState> state = fileState(path);
      if (!state) return state.error();
      archive_entry_set_filetype(entry.get(), AE_IFREG);
      archive_entry_set_perm(entry.get(), runnable ? 0755 : 0644);
      archive_entry_set_size(entry.get(), static_cast<la_int64_t>(state->size));
      content = *state;
      break;
    }
    case std::filesystem::file_type::symlink: {
      // Written as what it is; the extraction check below refuses it in its own words.
      archive_entry_set_filetype(entry.get(), AE_IFLNK);
      archive_entry_set_perm(entry.get(), 0777);
      archive_entry_set_symlink(entry.get(), std::filesystem::read_symlink(path, error).string().c_str());
      break;
    }
    default:
      archive_entry_set_filetype(entry.get(), AE_IFIFO);
      archive_entry_set_perm(entry.get(), 0644);
      break;
  }
  if (archive_write_header(writer, entry.get()) != ARCHIVE_OK) return archiveError(writer, "write " + name);
  if (!content) return {};
  return writeContent(writer, path, name, *content, afterPiece);
}

Status writeArchive(const std::filesystem::path& source, const std::filesystem::path& output, const PieceObserver& afterPiece) {
  Result<std::vector<std::filesystem::path>> tree = sortedTree(source);
  if (!tree) return tree.error();
  std::unique_ptr<archive, WriterDeleter> writer(archive_write_new());
  // No time or name in the gzip header either, so equal trees give equal bytes.
  if (!writer || archive_write_add_filter_gzip(writer.get()) != ARCHIVE_OK ||
      archive_write_set_filter_option(writer.get(), "gzip", "timestamp", nullptr) != ARCHIVE_OK ||
      archive_write_set_format_pax_restricted(writer.get()) != ARCHIVE_OK ||
      archive_write_open_filename(writer.get(), output.string().c_str()) != ARCHIVE_OK) {
    return archiveError(writer.get(), "write " + output.string());
  }
  for (const auto& relative : *tree) {
    if (Status written = writeEntry(writer.get(), source, relative, afterPiece); !written) return written;
  }
  if (archive_write_close(writer.get()) != ARCHIVE_OK) return archiveError(writer.get(), "write " + output.string());
  return {};
}

}  // namespace

Status packPackage(const std::filesystem::path& source, const std::filesystem::path& output, std::string_view platformKey,
                   const PieceObserver& afterPiece) {
  const std::filesystem::path directory = output.parent_path().empty() ? std::filesystem::path(".") : output.parent_path();
  Result<std::filesystem::path> scratch = createPrivateTemporaryDirectory(directory, ".pack-");
  if (!scratch) return scratch.error();
  RemovedOnExit cleanup(*scratch);
  const std::filesystem::path packed = *scratch / "package.tar.gz";
  if (Status written = writeArchive(source, packed, afterPiece); !written) return written;
  // The launcher's own extraction is the judge of what may be published.
  std::error_code error;
  if (!std::filesystem::create_directory(*scratch / "check", error)) return Error{"mkdir " + (*scratch / "check").string() + ": " + error.message()};
  if (Status extracted = extractPackage(packed, *scratch / "check", platformKey); !extracted) return extracted;
  return replacePath(packed, output);
}

Result<PackageDigest> digestPackageFile(const std::filesystem::path& path) {
  Result<OpenFile> file = openFileForReading(path);
  if (!file) return file.error();
  Result<Sha256> digest = Sha256::start();
  if (!digest) return digest.error();
  std::vector<char> buffer(transferPieceSize);
  std::int64_t size = 0;
  while (const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), file->get())) {
    digest->update(std::string_view(buffer.data(), count));
    size += static_cast<std::int64_t>(count);
  }
  if (std::ferror(file->get())) return Error{"read " + path.string() + ": failed"};
  const auto computed = digest->finish();
  return PackageDigest{hexLower(std::string_view(reinterpret_cast<const char*>(computed.data()), computed.size())), size};
}

Result<std::string> lintPackage(const std::filesystem::path& package, const CatalogChain& chain, std::string_view platformKey) {
  std::error_code error;
  const std::filesystem::path directory = std::filesystem::temp_directory_path(error);
  if (error) return Error{"temporary directory: " + error.message()};
  Result<std::filesystem::path> scratch = createPrivateTemporaryDirectory(directory, "lanvex-lint-");
  if (!scratch) return scratch.error();
  RemovedOnExit cleanup(*scratch);
  if (Status extracted = extractPackage(package, *scratch, platformKey); !extracted) return extracted.error();
  Result<InstalledChain> contents = validatePackageContents(*scratch, chain);
  if (!contents) return contents.error();
  return chain.ticker + " (" + chain.name + "): accepted; engines " + contents->manifest.daemonExecutable + " and " +
         contents->manifest.walletExecutable + ", " + std::to_string(std::filesystem::file_size(package, error)) + " bytes\n";
}

}  // namespace lanvex::publisher
