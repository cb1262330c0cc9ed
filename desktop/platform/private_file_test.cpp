#include "platform/private_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/file_helpers.h"
#include "support/temporary_directory.h"

namespace lanvex {
namespace {

using testing::contentsOf;
using testing::modeOf;

using testing::TemporaryDirectory;

TEST(AtomicWritePrivateFile, WritesReplacesAndLeavesNoTemporary) {
  TemporaryDirectory directory;
  const auto target = directory.path() / "new" / "deeper" / "catalog.json";
  ASSERT_TRUE(atomicWritePrivateFile(target, "first"));
  EXPECT_EQ(contentsOf(target), "first");
  EXPECT_EQ(modeOf(target), 0600u);
  EXPECT_EQ(modeOf(target.parent_path()), 0700u);

  // A wide-open existing file is replaced whole, and the result is owner-only again.
  std::filesystem::permissions(target, std::filesystem::perms::all);
  ASSERT_TRUE(atomicWritePrivateFile(target, std::string(100000, 'x')));
  EXPECT_EQ(contentsOf(target), std::string(100000, 'x'));
  EXPECT_EQ(modeOf(target), 0600u);
  EXPECT_TRUE(TemporaryDirectory::entriesStartingWith(target.parent_path(), ".lanvex-").empty());
}

TEST(AtomicWritePrivateFile, AFailedRenameRemovesTheTemporary) {
  TemporaryDirectory directory;
  const auto target = directory.path() / "occupied";
  std::filesystem::create_directories(target / "inside");
  const Status status = atomicWritePrivateFile(target, "bytes");
  ASSERT_FALSE(status);
  EXPECT_TRUE(status.error().message.starts_with("rename ")) << status.error().message;
  EXPECT_TRUE(std::filesystem::is_directory(target / "inside"));
  EXPECT_TRUE(TemporaryDirectory::entriesStartingWith(directory.path(), ".lanvex-").empty());
}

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

TEST(PrivateFile, CreateNewNeverOpensAnExistingFileOrLink) {
  TemporaryDirectory directory;
  const auto existing = directory.path() / "existing";
  ASSERT_TRUE(writeNewPrivateFile(existing, "mine"));
  EXPECT_FALSE(writeNewPrivateFile(existing, "theirs"));
  EXPECT_EQ(contentsOf(existing), "mine");
  const auto link = directory.path() / "link";
  std::filesystem::create_symlink(directory.path() / "target", link);
  EXPECT_FALSE(PrivateFile::createNew(link));
  EXPECT_FALSE(std::filesystem::exists(directory.path() / "target"));
}

}  // namespace
}  // namespace lanvex
