#include "platform/file_removal.h"

#include <gtest/gtest.h>

#include "platform/file_reading.h"
#include "platform/file_status.h"
#include "support/file_helpers.h"
#include "support/temporary_directory.h"

namespace lanvex {
namespace {

TEST(RemoveFile, RemovesAFileTakesNothingAsDoneAndRefusesAFolder) {
  testing::TemporaryDirectory directory;
  const auto file = directory.path() / "dashboard-address";
  testing::writeFile(file, "x");
  ASSERT_TRUE(removeFile(file));
  EXPECT_EQ(entryKindWithoutFollowing(file), EntryKind::missing);
  EXPECT_TRUE(removeFile(file)) << "nothing there is no failure";

  // A folder is not what the caller meant: it stays, and the failure says so.
  const auto folder = directory.path() / "wallet";
  std::filesystem::create_directory(folder);
  testing::writeFile(folder / "primary.keys", "keys");
  const Status refused = removeFile(folder);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.starts_with("remove " + pathText(folder) + ": ")) << refused.error().message;
  EXPECT_EQ(testing::contentsOf(folder / "primary.keys"), "keys");
}

}  // namespace
}  // namespace lanvex
