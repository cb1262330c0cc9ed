// Test helper: a small filesystem of its own (a tmpfs) mounted on a folder, for what a full disk
// does. Mounting needs the right to mount; where the machine does not give it, tests skip.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace lanvex::testing {

class SmallFilesystem {
 public:
  // Mounts a tmpfs of `bytes` on `folder` (made when missing), owner-only; none, with `whyNot`
  // told, when the system refuses.
  static std::unique_ptr<SmallFilesystem> mount(const std::filesystem::path& folder, std::uint64_t bytes,
                                                std::string& whyNot);
  // Unmounts it, even while something still has a file open on it.
  ~SmallFilesystem();
  SmallFilesystem(const SmallFilesystem&) = delete;
  SmallFilesystem& operator=(const SmallFilesystem&) = delete;

 private:
  explicit SmallFilesystem(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::filesystem::path folder_;
};

}  // namespace lanvex::testing
