#include "platform/file_removal.h"

#include <unistd.h>

#include <cerrno>

#include "platform/file_reading.h"
#include "platform/system_error.h"

namespace lanvex {

Status removeFile(const std::filesystem::path& file) {
  if (::unlink(file.c_str()) == 0 || errno == ENOENT) return {};
  return Error{"remove " + pathText(file) + ": " + systemErrorText(errno)};
}

}  // namespace lanvex
