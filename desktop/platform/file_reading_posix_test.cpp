#include "platform/file_reading.h"

#include <gtest/gtest.h>

#include "support/fifo.h"
#include "support/file_helpers.h"
#include "support/temporary_directory.h"

namespace lanvex {
namespace {

using testing::TemporaryDirectory;

// Only a regular file is read; anything else is refused at the open, a link without being
// followed, and a FIFO without a writer (which a plain open would wait on for good) at once.
TEST(ReadFile, RefusesWhatIsNotARegularFile) {
  TemporaryDirectory work{"lanvex-read"};
  testing::makeFifo(work.path() / "fifo");
  std::filesystem::create_directory(work.path() / "directory");
  testing::writeFile(work.path() / "file", "0123456789");
  std::filesystem::create_symlink(work.path() / "file", work.path() / "link");
  std::filesystem::create_symlink(work.path() / "nowhere", work.path() / "dangling");
  const std::pair<const char*, FileReadResult (*)(const std::filesystem::path&, std::size_t)> readers[] = {
      {"prefix", readFilePrefix}, {"suffix", readFileSuffix}};
  for (const auto& [name, reader] : readers) {
    for (const std::filesystem::path& path : {work.path() / "fifo", work.path() / "directory", work.path() / "link",
                                              work.path() / "dangling", std::filesystem::path("/dev/null")}) {
      SCOPED_TRACE(std::string(name) + " " + path.string());
      FileReadResult read;
      EXPECT_FALSE(testing::blocksOnFifo(path, [&] { read = reader(path, 100); }));
      ASSERT_TRUE(read.failure);
      EXPECT_EQ(read.failure->stage, ReadStage::open);
      EXPECT_EQ(read.failure->error.message, "open " + path.string() + ": not a regular file");
    }
  }
  const FileReadResult missing = readFileSuffix(work.path() / "absent", 4);
  ASSERT_TRUE(missing.failure);
  EXPECT_EQ(missing.failure->error.message, "open " + (work.path() / "absent").string() + ": no such file or directory");
}

}  // namespace
}  // namespace lanvex
