#include "platform/file_reading.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "platform/system_error.h"

namespace lanvex {

FileReadResult readFilePrefix(const std::filesystem::path& path, std::size_t limit) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (descriptor < 0) return {{}, FileReadError{ReadStage::open, Error{"open " + pathText(path) + ": " + systemErrorText(errno)}}};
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
