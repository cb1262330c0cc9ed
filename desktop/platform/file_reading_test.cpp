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

}  // namespace
}  // namespace lanvex
