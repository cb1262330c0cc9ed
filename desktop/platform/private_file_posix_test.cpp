// Private files where POSIX lets a test take the ground away: a read-only directory, a full file
// system.
#include "platform/private_file.h"

#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/file_helpers.h"
#include "support/temporary_directory.h"

namespace lanvex {
namespace {

using testing::contentsOf;
using testing::TemporaryDirectory;

TEST(AtomicWritePrivateFile, AReadOnlyDirectoryLeavesTheTargetAndNoTemporary) {
  if (::geteuid() == 0) {
    // Root writes into read-only directories; the full file system below still makes it fail.
    GTEST_SKIP() << "root ignores directory permissions";
  }
  TemporaryDirectory directory;
  const auto target = directory.path() / "catalog.json";
  ASSERT_TRUE(atomicWritePrivateFile(target, "kept"));
  std::filesystem::permissions(directory.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const Status status = atomicWritePrivateFile(target, "lost");
  ASSERT_FALSE(status);
  EXPECT_NE(status.error().message.find("permission denied"), std::string::npos) << status.error().message;
  EXPECT_EQ(contentsOf(target), "kept");
  EXPECT_TRUE(TemporaryDirectory::entriesStartingWith(directory.path(), ".lanvex-").empty());
}

TEST(AtomicWritePrivateFile, AFullFileSystemLeavesTheTargetAndNoTemporary) {
  TemporaryDirectory directory;
  const auto mountPoint = directory.path() / "small";
  std::filesystem::create_directory(mountPoint);
  if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "this machine does not let the test mount a small tmpfs: " << std::strerror(errno);
  }
  const auto target = mountPoint / "catalog.json";
  Status kept = atomicWritePrivateFile(target, "kept");
  const Status status = atomicWritePrivateFile(target, std::string(1 << 20, 'x'));
  const auto leftovers = TemporaryDirectory::entriesStartingWith(mountPoint, ".lanvex-");
  const std::string contents = contentsOf(target);
  ::umount2(mountPoint.c_str(), MNT_DETACH);
  ASSERT_TRUE(kept);
  ASSERT_FALSE(status);
  EXPECT_NE(status.error().message.find("no space left on device"), std::string::npos) << status.error().message;
  EXPECT_EQ(contents, "kept");
  EXPECT_TRUE(leftovers.empty());
}

}  // namespace
}  // namespace lanvex
