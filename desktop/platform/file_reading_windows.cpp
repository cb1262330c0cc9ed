#include "platform/file_reading.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdint>

#include "platform/extended_path.h"
#include "platform/system_error.h"
#include "platform/windows_headers.h"

namespace lanvex {

namespace {

std::string lastErrorText() { return systemErrorText(static_cast<int>(GetLastError())); }

FileReadError openFailure(const std::filesystem::path& path, const std::string& reason) {
  return {ReadStage::open, Error{"open " + pathText(path) + ": " + reason}};
}

// A file on a disk that is neither a directory nor a link: what a pipe, a console or another
// device, or a junction opened as itself, is not.
bool isRegularFile(HANDLE handle) {
  if (GetFileType(handle) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle, &information)) return false;
  return (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// Opens the file at `path` for reading, or answers why not. A link or junction at the path is
// opened as itself and then refused, never followed; sharing deletion lets a writer replace the
// file by rename while it is read.
HANDLE openRegularFile(const std::filesystem::path& path, std::optional<FileReadError>& failure) {
  const HANDLE handle = CreateFileW(extendedPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    failure = openFailure(path, lastErrorText());
    return INVALID_HANDLE_VALUE;
  }
  if (!isRegularFile(handle)) {
    CloseHandle(handle);
    failure = openFailure(path, "not a regular file");
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

// Reads up to `count` bytes from where the handle stands, closing it.
FileReadResult readAndClose(const std::filesystem::path& path, HANDLE handle, std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t filled = 0;
  std::optional<FileReadError> failure;
  while (filled < count) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(count - filled, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(handle, bytes.data() + filled, piece, &got, nullptr)) {
      failure = FileReadError{ReadStage::read, Error{"read " + pathText(path) + ": " + lastErrorText()}};
      break;
    }
    if (got == 0) break;
    filled += got;
  }
  CloseHandle(handle);
  bytes.resize(filled);
  return {std::move(bytes), std::move(failure)};
}

}  // namespace

FileReadResult readFilePrefix(const std::filesystem::path& path, std::size_t limit) {
  std::optional<FileReadError> failure;
  const HANDLE handle = openRegularFile(path, failure);
  if (handle == INVALID_HANDLE_VALUE) return {{}, std::move(failure)};
  return readAndClose(path, handle, limit);
}

FileReadResult readFileSuffix(const std::filesystem::path& path, std::size_t limit) {
  std::optional<FileReadError> failure;
  const HANDLE handle = openRegularFile(path, failure);
  if (handle == INVALID_HANDLE_VALUE) return {{}, std::move(failure)};
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle, &size) || size.QuadPart < 0) {
    const std::string reason = lastErrorText();
    CloseHandle(handle);
    return {{}, FileReadError{ReadStage::read, Error{"read " + pathText(path) + ": " + reason}}};
  }
  const auto fileSize = static_cast<std::uint64_t>(size.QuadPart);
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, limit));
  LARGE_INTEGER start{};
  start.QuadPart = static_cast<LONGLONG>(fileSize - count);
  if (!SetFilePointerEx(handle, start, nullptr, FILE_BEGIN)) {
    const std::string reason = lastErrorText();
    CloseHandle(handle);
    return {{}, FileReadError{ReadStage::read, Error{"read " + pathText(path) + ": " + reason}}};
  }
  return readAndClose(path, handle, count);
}

Result<OpenFile> openFileForReading(const std::filesystem::path& path) {
  // The C library's own open would not share deletion: a scanner's or another launcher's
  // replace of the file would then fail while it is read.
  const HANDLE handle = CreateFileW(extendedPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Error{"open " + pathText(path) + ": " + lastErrorText()};
  const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (descriptor == -1) {
    CloseHandle(handle);
    return Error{"open " + pathText(path) + ": out of file descriptors"};
  }
  std::FILE* file = _fdopen(descriptor, "rb");
  if (file == nullptr) {
    _close(descriptor);  // closes the handle too
    return Error{"open " + pathText(path) + ": out of memory"};
  }
  return OpenFile(file);
}

}  // namespace lanvex
