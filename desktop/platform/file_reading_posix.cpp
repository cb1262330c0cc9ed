#include "platform/file_reading.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/system_error.h"

namespace lanvex {

namespace {

FileReadError openFailure(const std::filesystem::path& path, const std::string& reason) {
  return {ReadStage::open, Error{"open " + pathText(path) + ": " + reason}};
}

}  // namespace

FileReadResult readFilePrefix(const std::filesystem::path& path, std::size_t limit) {
  // O_NONBLOCK lets the open of a FIFO return at once instead of waiting for a writer; on a
  // regular file it changes nothing, and anything else is refused before a byte is read.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (descriptor < 0) return {{}, openFailure(path, systemErrorText(errno))};
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    const int code = errno;
    ::close(descriptor);
    return {{}, openFailure(path, systemErrorText(code))};
  }
  if (!S_ISREG(status.st_mode)) {
    ::close(descriptor);
    return {{}, openFailure(path, "not a regular file")};
  }
  std::string bytes(limit, '\0');
  std::size_t filled = 0;
  std::optional<FileReadError> failure;
  while (filled < limit) {
    const ssize_t count = ::read(descriptor, bytes.data() + filled, limit - filled);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      failure = FileReadError{ReadStage::read, Error{"read " + pathText(path) + ": " + systemErrorText(errno)}};
      break;
    }
    if (count == 0) break;
    filled += static_cast<std::size_t>(count);
  }
  ::close(descriptor);
  bytes.resize(filled);
  return {std::move(bytes), std::move(failure)};
}

Result<OpenFile> openFileForReading(const std::filesystem::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rbe");
  if (file == nullptr) return Error{"open " + pathText(path) + ": " + systemErrorText(errno)};
  return OpenFile(file);
}

}  // namespace lanvex
