// A folder the launcher keeps its data in is its user's alone, however it found the folder.
#include "platform/private_directories.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/file_helpers.h"
#include "support/temporary_directory.h"

namespace lanvex {
namespace {

using testing::modeOf;
using testing::TemporaryDirectory;

// Covers three starting points for createOwnerOnlyFolder: nothing there, a folder with wider
// permissions, and a plain file in the way.
TEST(OwnerOnlyFolder, MadeNewOrTightenedWhenOthersMayUseIt) {
  TemporaryDirectory directory;
  // A permissive umask must not widen what is made.
  const mode_t previous = ::umask(0);
  // Two levels are missing, so the checks below also show that the parent made on the way is
  // owner-only, not just the folder asked for.
  const Status made = createOwnerOnlyFolder(directory.path() / "new" / "root");
  ::umask(previous);
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(modeOf(directory.path() / "new"), 0700u);
  EXPECT_EQ(modeOf(directory.path() / "new" / "root"), 0700u);

  const auto open = directory.path() / "open";
  std::filesystem::create_directory(open);
  testing::writeFile(open / "kept", "x");
  // Every mode here has a bit within 077, which is what triggers the chmod; 0701 is the narrowest
  // case, with a single search bit for others (0701 & 077 = 01).
  for (const mode_t mode : {0755, 0770, 0701, 0777}) {
    ::chmod(open.c_str(), mode);
    const Status tightened = createOwnerOnlyFolder(open);
    ASSERT_TRUE(tightened) << tightened.error().message;
    EXPECT_EQ(modeOf(open), 0700u) << std::oct << mode;
  }
  EXPECT_TRUE(std::filesystem::exists(open / "kept"));

  // Plain creation keeps an existing folder's mode, as before.
  ::chmod(open.c_str(), 0755);
  ASSERT_TRUE(createPrivateDirectories(open));
  EXPECT_EQ(modeOf(open), 0755u);

  testing::writeFile(directory.path() / "file", "x");
  // The path exists, so there is nothing to create and mkdir is not called; the message comes from
  // the directory check that follows the creation loop.
  const Status notFolder = createOwnerOnlyFolder(directory.path() / "file");
  ASSERT_FALSE(notFolder);
  EXPECT_EQ(notFolder.error().message, "mkdir " + (directory.path() / "file").string() + ": not a directory");
}

TEST(OwnerOnlyFolder, AnotherUsersFolderIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  TemporaryDirectory directory;
  const auto foreign = directory.path() / "foreign";
  std::filesystem::create_directory(foreign);
  ::chmod(foreign.c_str(), 0700);
  // The mode is 0700 already, so the owner is the sole ground for refusal: the new uid differs
  // from root's 0, which is what restrictFolderToOwner compares with the effective user.
  ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  const Status refused = createOwnerOnlyFolder(foreign);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            foreign.string() + " belongs to another user; Lanvex keeps its data only in a folder of its own");
}

}  // namespace
}  // namespace lanvex
