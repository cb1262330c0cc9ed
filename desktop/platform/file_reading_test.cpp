#include "platform/file_reading.h"

#include <gtest/gtest.h>

#include "support/file_helpers.h"
#include "support/temporary_directory.h"

namespace lanvex {
namespace {

using testing::TemporaryDirectory;

TEST(ReadFile, ReadsTheStartOrTheEndOfARegularFile) {
  TemporaryDirectory work{"lanvex-read"};
  testing::writeFile(work.path() / "file", "0123456789");
  testing::writeFile(work.path() / "empty", "");
  const struct {
    FileReadResult read;
    std::string expected;
  } cases[] = {
      {readFilePrefix(work.path() / "file", 4), "0123"},
      {readFileSuffix(work.path() / "file", 4), "6789"},
      {readFileSuffix(work.path() / "file", 100), "0123456789"},
      {readFileSuffix(work.path() / "empty", 4), ""},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(c.read.failure) << c.read.failure->error.message;
    EXPECT_EQ(c.read.bytes, c.expected);
  }
}

TEST(ReadFile, AKeptFileIsNoneWhenMissingAndRefusedWhenTooLongOrNoFile) {
  TemporaryDirectory work{"lanvex-read"};
  testing::writeFile(work.path() / "file", "0123456789");
  std::filesystem::create_directory(work.path() / "folder");

  const auto whole = readKeptFile(work.path() / "file", 10);
  ASSERT_TRUE(whole) << whole.error().message;
  EXPECT_EQ(*whole, std::optional<std::string>("0123456789"));
  const auto missing = readKeptFile(work.path() / "missing", 10);
  ASSERT_TRUE(missing) << missing.error().message;
  EXPECT_FALSE(*missing);

  const auto tooLong = readKeptFile(work.path() / "file", 9);
  ASSERT_FALSE(tooLong);
  EXPECT_EQ(tooLong.error().message, "read " + pathText(work.path() / "file") + ": longer than 9 bytes");
  EXPECT_FALSE(readKeptFile(work.path() / "folder", 10));
}

}  // namespace
}  // namespace lanvex
