#include "platform/file_reading.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/system_error.h"

namespace lanvex {

namespace {

FileReadError openFailure(const std::filesystem::path& path, const std::string& reason) {
  return {ReadStage::open, Error{"open " + pathText(path) + ": " + reason}};
}

// An open regular file and its size at the open, or why there is none.
struct RegularFile {
  int descriptor = -1;
  std::uint64_t size = 0;
  std::optional<FileReadError> failure;
};

RegularFile openRegularFile(const std::filesystem::path& path) {
  // O_NONBLOCK lets the open of a FIFO return at once instead of waiting for a writer, and
  // anything other than a regular file is refused before a byte is read.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (descriptor < 0) {
    const int code = errno;
    // O_NOFOLLOW answers a final link with ELOOP (EMLINK on some BSDs), whose words ("too many
    // levels of symbolic links") would send the reader looking for a loop.
    struct stat entry {};
    if ((code == ELOOP || code == EMLINK) && ::lstat(path.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode)) {
      return {-1, 0, openFailure(path, "not a regular file")};
    }
    return {-1, 0, openFailure(path, systemErrorText(code))};
  }
  const auto refuse = [&](const std::string& reason) {
    ::close(descriptor);
    return RegularFile{-1, 0, openFailure(path, reason)};
  };
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) return refuse(systemErrorText(errno));
  if (!S_ISREG(status.st_mode)) return refuse("not a regular file");
  // Where a system honours the flag on regular files (mandatory locks), a read would fail with
  // EAGAIN instead of waiting its turn.
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) return refuse(systemErrorText(errno));
  return {descriptor, static_cast<std::uint64_t>(status.st_size), std::nullopt};
}

// Reads up to `count` bytes from `offset` on, closing the file.
FileReadResult readAndClose(const std::filesystem::path& path, int descriptor, std::uint64_t offset, std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t filled = 0;
  std::optional<FileReadError> failure;
  while (filled < count) {
    const ssize_t got = ::pread(descriptor, bytes.data() + filled, count - filled, static_cast<off_t>(offset + filled));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      failure = FileReadError{ReadStage::read, Error{"read " + pathText(path) + ": " + systemErrorText(errno)}};
      break;
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  ::close(descriptor);
  bytes.resize(filled);
  return {std::move(bytes), std::move(failure)};
}

}  // namespace

FileReadResult readFilePrefix(const std::filesystem::path& path, std::size_t limit) {
  RegularFile file = openRegularFile(path);
  if (file.failure) return {{}, std::move(file.failure)};
  return readAndClose(path, file.descriptor, 0, limit);
}

FileReadResult readFileSuffix(const std::filesystem::path& path, std::size_t limit) {
  RegularFile file = openRegularFile(path);
  if (file.failure) return {{}, std::move(file.failure)};
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(file.size, limit));
  return readAndClose(path, file.descriptor, file.size - count, count);
}

Result<OpenFile> openFileForReading(const std::filesystem::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rbe");
  if (file == nullptr) return Error{"open " + pathText(path) + ": " + systemErrorText(errno)};
  return OpenFile(file);
}

}  // namespace lanvex
