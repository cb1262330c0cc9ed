#include "support/small_filesystem.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace lanvex::testing {

std::unique_ptr<SmallFilesystem> SmallFilesystem::mount(const std::filesystem::path& folder, std::uint64_t bytes,
                                                        std::string& whyNot) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    whyNot = "mounting a small tmpfs is not allowed here (" + std::string(std::strerror(errno)) +
             "); the full-disk guard needs a filesystem that can fill";
    return nullptr;
  }
  return std::unique_ptr<SmallFilesystem>(new SmallFilesystem(folder));
}

SmallFilesystem::~SmallFilesystem() { ::umount2(folder_.c_str(), MNT_DETACH); }

}  // namespace lanvex::testing
