#include "engine/private_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace lanvex::sim {

Result<std::string> readWholeFile(const std::filesystem::path& path) {
  std::ifstream input(path, std::ios::binary);
  if (!input) return Error{"open " + path.string() + ": " + std::strerror(errno)};
  std::ostringstream text;
  text << input.rdbuf();
  if (input.bad()) return Error{"read " + path.string() + " failed"};
  return text.str();
}

}  // namespace lanvex::sim
