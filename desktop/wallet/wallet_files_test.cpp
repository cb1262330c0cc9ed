/*
 * Runs the move aside and the move back on real files in a temporary directory, and checks the
 * folder name for a given time. The second test is one continuous story: each step works on what
 * the step before left on disk, so its steps cannot be reordered. The time is passed in, which
 * makes the folder names exact.
 */
#include "wallet/wallet_files.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "support/file_helpers.h"
#include "support/temporary_directory.h"

namespace lanvex {
namespace {

using namespace std::chrono_literals;
using testing::contentsOf;
using testing::TemporaryDirectory;
using testing::writeFile;

// 2027-01-02 09:35:12.750 UTC
const auto moment = std::chrono::system_clock::time_point{} + 1798882512s + 750ms;

// The 750 ms of the moment are floored away, so the name ends in second 12; the epoch shows that
// each field keeps its leading zeros.
TEST(WalletFiles, TheFolderIsNamedAfterTheUtcTimeInBasicForm) {
  EXPECT_EQ(replacedFolderName(moment), "replaced-20270102T093512Z");
  EXPECT_EQ(replacedFolderName(std::chrono::system_clock::time_point{}), "replaced-19700101T000000Z");
}

TEST(WalletFiles, TheWalletsFilesGoAsideWholeAndComeBackWholeOnlyWhereNothingStands) {
  TemporaryDirectory wallet("lanvex-wallet-files");
  const auto& dir = wallet.path();
  // Each file holds its own name, so its contents later prove which file arrived. "primaryx"
  // shares the prefix but has no dot after it, so it must not match.
  for (const char* name : {"primary", "primary.keys", "primary.address.txt", "primaryx", "other.keys"}) {
    writeFile(dir / name, name);
  }
  const Result<std::filesystem::path> aside = moveWalletAside(dir, "primary", moment);
  ASSERT_TRUE(aside) << aside.error().message;
  EXPECT_EQ(*aside, dir / "replaced-20270102T093512Z");
  if (testing::permissionBitsApply) {
    EXPECT_EQ(testing::modeOf(*aside), 0700u);
  }
  for (const char* name : {"primary", "primary.keys", "primary.address.txt"}) {
    EXPECT_EQ(contentsOf(*aside / name), name);
    EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "primaryx")) << "another wallet's file stays";
  EXPECT_TRUE(std::filesystem::exists(dir / "other.keys"));

  // A second replacement in the same second gets a folder of its own.
  writeFile(dir / "primary.keys", "second");
  // The same moment gives the same base name, whose folder exists, so number 2 is tried.
  const Result<std::filesystem::path> again = moveWalletAside(dir, "primary", moment);
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(*again, dir / "replaced-20270102T093512Z-2");
  EXPECT_EQ(contentsOf(*again / "primary.keys"), "second");

  // Back again as one set, never over what stands there now: with one name taken, the whole set
  // stays aside, with its folder.
  writeFile(dir / "primary.keys", "newer");
  std::vector<std::string> stayed = moveWalletBack(*aside, dir);
  // Directory iteration has no fixed order, so the names are sorted before the comparison.
  std::sort(stayed.begin(), stayed.end());
  EXPECT_EQ(stayed, (std::vector<std::string>{"primary", "primary.address.txt", "primary.keys"}));
  EXPECT_EQ(contentsOf(dir / "primary.keys"), "newer");
  EXPECT_FALSE(std::filesystem::exists(dir / "primary"));
  EXPECT_EQ(contentsOf(*aside / "primary.keys"), "primary.keys");
  // With the name free again, the second folder's only file can return.
  std::filesystem::remove(dir / "primary.keys");
  EXPECT_TRUE(moveWalletBack(*again, dir).empty());
  EXPECT_EQ(contentsOf(dir / "primary.keys"), "second");
  EXPECT_FALSE(std::filesystem::exists(*again)) << "an emptied folder goes";
}

}  // namespace
}  // namespace lanvex
