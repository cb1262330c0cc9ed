#include "platform/file_reading.h"

#include <gtest/gtest.h>

#include "support/fifo.h"
#include "support/file_helpers.h"
#include "support/temporary_directory.h"

namespace lanvex {
namespace {

using testing::TemporaryDirectory;

// Only a regular file is read; anything else is refused at the open, and a FIFO without a writer
// (which a plain open would wait on for good) is refused at once.
TEST(ReadFilePrefix, RefusesWhatIsNotARegularFile) {
  TemporaryDirectory work{"lanvex-read"};
  testing::makeFifo(work.path() / "fifo");
  std::filesystem::create_directory(work.path() / "directory");
  testing::writeFile(work.path() / "file", "0123456789");
  for (const std::filesystem::path& path : {work.path() / "fifo", work.path() / "directory", std::filesystem::path("/dev/null")}) {
    SCOPED_TRACE(path);
    FileReadResult read;
    EXPECT_FALSE(testing::blocksOnFifo(path, [&] { read = readFilePrefix(path, 100); }));
    ASSERT_TRUE(read.failure);
    EXPECT_EQ(read.failure->stage, ReadStage::open);
    EXPECT_EQ(read.failure->error.message, "open " + path.string() + ": not a regular file");
  }
  const FileReadResult file = readFilePrefix(work.path() / "file", 4);
  EXPECT_FALSE(file.failure);
  EXPECT_EQ(file.bytes, "0123");
}

}  // namespace
}  // namespace lanvex
