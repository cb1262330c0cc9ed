#include "support/temporary_directory.h"

#include <stdexcept>
#include <string>

#include "platform/private_file.h"
#include "platform/tree_removal.h"

namespace lanvex::testing {

TemporaryDirectory::TemporaryDirectory(std::string_view label) {
  Result<std::filesystem::path> created =
      createPrivateTemporaryDirectory(std::filesystem::temp_directory_path(), std::string(label) + "-");
  if (!created) throw std::runtime_error(created.error().message);
  path_ = std::move(*created);
}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code ignored;
  // Tests may leave read-only directories behind; open them up so they can be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       !ignored && it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, ignored);
    }
  }
  (void)removeTree(path_);
}

std::vector<std::string> TemporaryDirectory::entriesStartingWith(const std::filesystem::path& directory,
                                                                 std::string_view prefix) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(directory, ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix)) names.push_back(name);
  }
  return names;
}

}  // namespace lanvex::testing
