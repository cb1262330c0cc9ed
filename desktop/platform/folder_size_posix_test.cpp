#include "platform/folder_size.h"

#include <fstream>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace lanvex
