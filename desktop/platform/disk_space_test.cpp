#include "platform/disk_space.h"

#include <gtest/gtest.h>

#include "support/temporary_directory.h"

namespace lanvex {
namespace {

TEST(DiskSpaceTest, AgreesWithTheStandardLibraryAndNamesAMissingPath) {
  const testing::TemporaryDirectory dir;
  const auto free = freeDiskBytes(dir.path());
  ASSERT_TRUE(free) << free.error().message;
  const auto standard = std::filesystem::space(dir.path()).available;
  // Other work on the machine writes meanwhile; the two readings are of one volume all the same.
  EXPECT_NEAR(static_cast<double>(*free), static_cast<double>(standard), 256.0 * 1024 * 1024);
  const auto missing = freeDiskBytes(dir.path() / "missing");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message.starts_with("free space of ")) << missing.error().message;
}

}  // namespace
}  // namespace lanvex
