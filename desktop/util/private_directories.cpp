#include "util/private_directories.h"

#include <vector>

namespace lanvex {

Status createPrivateDirectories(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> missing;
  std::error_code error;
  for (auto current = path; !current.empty(); current = current.parent_path()) {
    if (std::filesystem::exists(current, error)) break;
    missing.push_back(current);
    if (current == current.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (!std::filesystem::create_directory(*it, error) && error) return Error{"mkdir " + it->string() + ": " + error.message()};
    std::filesystem::permissions(*it, std::filesystem::perms::owner_all, error);
    if (error) return Error{"chmod " + it->string() + ": " + error.message()};
  }
  if (!std::filesystem::is_directory(path, error)) return Error{"mkdir " + path.string() + ": not a directory"};
  return {};
}

}  // namespace lanvex
