#include "platform/private_file.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_reading.h"
#include "platform/system_error.h"

namespace lanvex {

namespace {

Error failed(std::string_view operation, const std::filesystem::path& path, int code) {
  return Error{std::string(operation) + " " + pathText(path) + ": " + systemErrorText(code)};
}

}  // namespace

Result<PrivateFile> PrivateFile::createNew(const std::filesystem::path& path) {
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0) return failed("open", path, errno);
  return PrivateFile(descriptor, path);
}

Status appendToPrivateFile(const std::filesystem::path& path, std::string_view bytes) {
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0) return failed("open", path, errno);
  const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
  const int writeError = errno;
  ::close(descriptor);
  if (written != static_cast<ssize_t>(bytes.size())) return failed("write", path, written < 0 ? writeError : ENOSPC);
  return {};
}

Status PrivateFile::setPermissions(std::filesystem::perms permissions) {
  if (::fchmod(static_cast<int>(handle_), static_cast<mode_t>(permissions)) != 0) return failed("chmod", path_, errno);
  return {};
}

Status PrivateFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return failed("write", path_, errno);
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return {};
}

Status PrivateFile::flush() {
  if (::fsync(static_cast<int>(handle_)) != 0) return failed("sync", path_, errno);
  return {};
}

Status PrivateFile::close() {
  if (handle_ < 0) return {};
  const int result = ::close(static_cast<int>(handle_));
  handle_ = -1;
  // After EINTR the descriptor is gone on Linux; retrying could close another file's.
  if (result != 0 && errno != EINTR) return failed("close", path_, errno);
  return {};
}

Result<bool> createPrivateDirectory(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0700) != 0) {
    const int code = errno;
    struct stat existing {};
    if (code == EEXIST && ::stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) return false;
    return failed("mkdir", path, code);
  }
  // The process's umask may have taken bits away; the mode is exactly 0700.
  if (::chmod(path.c_str(), 0700) != 0) return failed("chmod", path, errno);
  return true;
}

Status restrictFolderToOwner(const std::filesystem::path& folder) {
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) return failed("stat", folder, errno);
  if (!S_ISDIR(status.st_mode)) return Error{pathText(folder) + " is not a folder"};
  if (status.st_uid != ::geteuid()) return Error{pathText(folder) + " belongs to another user; Lanvex keeps its data only in a folder of its own"};
  if ((status.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
    return Error{"could not make " + pathText(folder) + " private: " + systemErrorText(errno)};
  }
  return {};
}

Status replacePath(const std::filesystem::path& from, const std::filesystem::path& to, WhenHeld) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return Error{"rename " + pathText(from) + " " + pathText(to) + ": " + systemErrorText(errno)};
  }
  return {};
}

Status movePathWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  int code = errno;
  // Some file systems (NFS, some FUSE ones) cannot rename without replacing; a second name for the
  // file, which is never made over an existing one, and then the old name's removal do the same.
  if (code == EINVAL || code == ENOSYS) {
    if (::link(from.c_str(), to.c_str()) == 0) {
      if (::unlink(from.c_str()) == 0) return {};
      code = errno;
      ::unlink(to.c_str());
    } else {
      code = errno;
    }
  }
  return Error{"rename " + pathText(from) + " " + pathText(to) + ": " + systemErrorText(code)};
}

Status flushDirectory(const std::filesystem::path& directory) {
  const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return failed("open", directory, errno);
  const int result = ::fsync(descriptor);
  const int code = errno;
  ::close(descriptor);
  if (result != 0) return failed("sync", directory, code);
  return {};
}

}  // namespace lanvex
