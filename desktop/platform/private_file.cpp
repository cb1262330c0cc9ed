#include "platform/private_file.h"

#include <utility>

#include "platform/private_directories.h"
#include "platform/tree_removal.h"
#include "util/random_secret.h"

namespace lanvex {

PrivateFile::PrivateFile(PrivateFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

PrivateFile& PrivateFile::operator=(PrivateFile&& other) noexcept {
  if (this != &other) {
    (void)close();
    handle_ = std::exchange(other.handle_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

PrivateFile::~PrivateFile() { (void)close(); }

Result<PrivateFile> PrivateFile::createTemporary(const std::filesystem::path& directory, std::string_view prefix) {
  // A clash with an existing name is all but impossible with 64 random bits; a few tries cover it.
  for (int attempt = 0;; ++attempt) {
    Result<std::string> suffix = randomSecret(8);
    if (!suffix) return suffix.error();
    Result<PrivateFile> file = createNew(directory / (std::string(prefix) + *suffix));
    if (file || attempt == 3) return file;
  }
}

Result<std::filesystem::path> createPrivateTemporaryDirectory(const std::filesystem::path& parent, std::string_view prefix) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    Result<std::string> suffix = randomSecret(8);
    if (!suffix) return suffix.error();
    const std::filesystem::path path = parent / (std::string(prefix) + *suffix);
    Result<bool> created = createPrivateDirectory(path);
    if (!created) return created.error();
    if (*created) return path;
    // The name was taken.
  }
  return Error{"mkdir " + (parent / std::string(prefix)).string() + "*: no free name"};
}

namespace {

// Gives a new file its owner-only permission, its bytes on stable storage, and closes it (also
// after a failure, which is then the answer).
Status fillAndClose(PrivateFile& file, std::string_view bytes) {
  Status status = file.setPermissions(std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  if (status) status = file.write(bytes);
  if (status) status = file.flush();
  if (!status) {
    (void)file.close();
    return status;
  }
  return file.close();
}

}  // namespace

Status writeNewPrivateFile(const std::filesystem::path& path, std::string_view bytes) {
  Result<PrivateFile> file = PrivateFile::createNew(path);
  if (!file) return file.error();
  if (Status filled = fillAndClose(*file, bytes); !filled) {
    (void)removeTree(path);
    return filled;
  }
  return {};
}

Status atomicWritePrivateFile(const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path directory = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  if (Status created = createPrivateDirectories(directory); !created) return created;
  Result<PrivateFile> file = PrivateFile::createTemporary(directory, ".lanvex-");
  if (!file) return file.error();
  const std::filesystem::path temporary = file->path();
  Status status = fillAndClose(*file, bytes);
  if (status) status = replacePath(temporary, path);
  if (!status) {
    (void)removeTree(temporary);
    return status;
  }
  // The new file is in place whatever happens now; a directory that cannot be flushed only
  // leaves the rename less durable, so it is not reported as a failed write.
  (void)flushDirectory(directory);
  return {};
}

}  // namespace lanvex
