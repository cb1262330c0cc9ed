#include "platform/folder_size.h"

#include <fstream>

#include <gtest/gtest.h>

#include "platform/disk_space.h"
#include "support/temporary_directory.h"

namespace lanvex {
namespace {

TEST(FolderSizeTest, CountsFilesBelowButNoLinkOrWhatItLeadsTo) {
  const testing::TemporaryDirectory dir;
  const auto data = dir.path() / "data";
  std::filesystem::create_directories(data / "chain" / "lmdb");
  std::ofstream(data / "chain" / "lmdb" / "data.mdb") << std::string(4096, 'd');
  std::ofstream(data / "node.log") << std::string(10, 'l');
  std::filesystem::create_directories(dir.path() / "outside");
  std::ofstream(dir.path() / "outside" / "big") << std::string(100000, 'x');
  std::filesystem::create_directory_symlink(dir.path() / "outside", data / "linked-folder");
  std::filesystem::create_symlink(dir.path() / "outside" / "big", data / "linked-file");

  EXPECT_EQ(folderSize(data), 4106u);
  EXPECT_EQ(folderSize(dir.path() / "missing"), 0u);
}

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
