#include "engine/private_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace lanvex::sim {

Status writePrivateFile(const std::filesystem::path& path, std::string_view content) {
  std::string temporaryName = ".";
  temporaryName += path.filename().string();
  temporaryName += ".tmp";
  const std::filesystem::path temporary = path.parent_path() / temporaryName;
  const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (descriptor < 0) return Error{"create " + temporary.string() + ": " + std::strerror(errno)};
  bool written = ::write(descriptor, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  written = ::fsync(descriptor) == 0 && written;
  written = ::close(descriptor) == 0 && written;
  std::error_code error;
  if (written) std::filesystem::rename(temporary, path, error);
  if (!written || error) {
    std::filesystem::remove(temporary, error);
    return Error{"write " + path.string() + " failed"};
  }
  return {};
}

Result<std::string> readWholeFile(const std::filesystem::path& path) {
  std::ifstream input(path, std::ios::binary);
  if (!input) return Error{"open " + path.string() + ": " + std::strerror(errno)};
  std::ostringstream text;
  text << input.rdbuf();
  if (input.bad()) return Error{"read " + path.string() + " failed"};
  return text.str();
}

}  // namespace lanvex::sim
