#include "platform/file_reading.h"

#include <fcntl.h>
#include <io.h>
#include <stdlib.h>

#include "platform/system_error.h"

namespace lanvex {

namespace {

// The C library keeps the system's own code of the last failed file call beside errno.
std::string lastFileErrorText() { return systemErrorText(static_cast<int>(_doserrno)); }

}  // namespace

FileReadResult readFilePrefix(const std::filesystem::path& path, std::size_t limit) {
  const int descriptor = ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (descriptor < 0) return {{}, FileReadError{ReadStage::open, Error{"open " + pathText(path) + ": " + lastFileErrorText()}}};
  std::string bytes(limit, '\0');
  std::size_t filled = 0;
  std::optional<FileReadError> failure;
  while (filled < limit) {
    const int count = ::_read(descriptor, bytes.data() + filled, static_cast<unsigned>(limit - filled));
    if (count < 0) {
      failure = FileReadError{ReadStage::read, Error{"read " + pathText(path) + ": " + lastFileErrorText()}};
      break;
    }
    if (count == 0) break;
    filled += static_cast<std::size_t>(count);
  }
  ::_close(descriptor);
  bytes.resize(filled);
  return {std::move(bytes), std::move(failure)};
}

Result<OpenFile> openFileForReading(const std::filesystem::path& path) {
  std::FILE* file = ::_wfopen(path.c_str(), L"rbN");
  if (file == nullptr) return Error{"open " + pathText(path) + ": " + lastFileErrorText()};
  return OpenFile(file);
}

}  // namespace lanvex
