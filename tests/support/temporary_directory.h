// Test helper: a fresh private directory under the system's temporary directory, removed with
// everything in it when the object goes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lanvex::testing {

class TemporaryDirectory {
 public:
  explicit TemporaryDirectory(std::string_view label = "lanvex-test");
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Names of the entries directly inside `directory` that start with `prefix`.
  static std::vector<std::string> entriesStartingWith(const std::filesystem::path& directory, std::string_view prefix);

 private:
  std::filesystem::path path_;
};

}  // namespace lanvex::testing
