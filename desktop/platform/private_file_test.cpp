#include "platform/private_file.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/file_helpers.h"
#include "support/temporary_directory.h"

namespace lanvex {
namespace {

using testing::contentsOf;
using testing::modeOf;
using testing::permissionBitsApply;

using testing::TemporaryDirectory;

TEST(AtomicWritePrivateFile, WritesReplacesAndLeavesNoTemporary) {
  TemporaryDirectory directory;
  const auto target = directory.path() / "new" / "deeper" / "catalog.json";
  ASSERT_TRUE(atomicWritePrivateFile(target, "first"));
  EXPECT_EQ(contentsOf(target), "first");
  if (permissionBitsApply) {
    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_EQ(modeOf(target.parent_path()), 0700u);
  }

  // A wide-open existing file is replaced whole, and the result is owner-only again.
  std::filesystem::permissions(target, std::filesystem::perms::all);
  ASSERT_TRUE(atomicWritePrivateFile(target, std::string(100000, 'x')));
  EXPECT_EQ(contentsOf(target), std::string(100000, 'x'));
  if (permissionBitsApply) {
    EXPECT_EQ(modeOf(target), 0600u);
  }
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

TEST(PrivateFile, CreateNewNeverOpensAnExistingFileOrLink) {
  TemporaryDirectory directory;
  const auto existing = directory.path() / "existing";
  ASSERT_TRUE(writeNewPrivateFile(existing, "mine"));
  EXPECT_FALSE(writeNewPrivateFile(existing, "theirs"));
  EXPECT_EQ(contentsOf(existing), "mine");
  if (!testing::symbolicLinksCanBeMade) return;
  const auto link = directory.path() / "link";
  std::error_code linkError;
  std::filesystem::create_symlink(directory.path() / "target", link, linkError);
  ASSERT_FALSE(linkError) << linkError.message();
  EXPECT_FALSE(PrivateFile::createNew(link));
  EXPECT_FALSE(std::filesystem::exists(directory.path() / "target"));
}

}  // namespace
}  // namespace lanvex
