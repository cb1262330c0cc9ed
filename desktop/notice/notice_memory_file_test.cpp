/*
 * Checks that a memory file is taken only in its exact form and that a saved memory reads back
 * equal. The first test writes raw text into a fresh directory for each case; the second goes
 * through saveNoticeMemory, so writer and reader are held to the same format.
 */
#include "notice/notice_memory_file.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/temporary_directory.h"

namespace lanvex {
namespace {

const std::string hash(64, 'a');

TEST(NoticeMemoryFile, IsReadStrictly) {
  const struct {
    const char* name;
    std::string text;
    bool readable;
  } cases[] = {
      {"all of it", R"({"wallet":"4abc","height":12,"recent":[")" + hash + R"("],"lastId":7})", true},
      {"no hashes yet", R"({"wallet":"4abc","height":12,"recent":[],"lastId":0})", true},
      {"unknown key", R"({"wallet":"4abc","height":12,"recent":[],"lastId":0,"more":1})", false},
      {"text for a number", R"({"wallet":"4abc","height":"12","recent":[],"lastId":0})", false},
      {"negative number", R"({"wallet":"4abc","height":12,"recent":[],"lastId":-1})", false},
      {"a hash that is no hexadecimal text", R"({"wallet":"4abc","height":12,"recent":["not hex"],"lastId":0})", false},
      {"an empty hash", R"({"wallet":"4abc","height":12,"recent":[""],"lastId":0})", false},
      {"more hashes than are kept", [] {
         // The loop includes recentHashLimit itself, so it writes 257 hashes, one too many. Each
         // is valid and the text stays well under the file's size limit, which leaves the count as
         // the reason to refuse it.
         std::string text = R"({"wallet":"4abc","height":12,"recent":[)";
         for (std::size_t i = 0; i <= recentHashLimit; ++i) text += (i ? ",\"" : "\"") + hash + "\"";
         return text + R"(],"lastId":0})";
       }(), false},
      {"an address far too long", R"({"wallet":")" + std::string(600, '4') + R"(","height":12,"recent":[],"lastId":0})", false},
      {"cut short", R"({"wallet":"4abc","height":1)", false},
      {"two values", R"({"wallet":"4abc"} {})", false},
      {"an array", "[]", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TemporaryDirectory dir;
    // The stream is a temporary, closed at the end of this statement, so the text is in the file
    // before it is read.
    std::ofstream(dir.path() / noticeMemoryFileName, std::ios::binary) << c.text;
    const auto read = readNoticeMemory(dir.path());
    ASSERT_EQ(static_cast<bool>(read), c.readable) << (read ? "" : read.error().message);
    if (read) {
      // Success alone is not enough: an empty optional would mean the file was taken for a missing
      // one.
      ASSERT_TRUE(*read);
      // The readable cases all say 12, which a memory left at its default of 0 would not match.
      EXPECT_EQ((*read)->height, 12u);
    } else {
      EXPECT_EQ(read.error().message, unreadableNoticeMemory);
    }
  }
}

TEST(NoticeMemoryFile, AMissingFileIsNoMemoryAndASavedOneComesBack) {
  const testing::TemporaryDirectory dir;
  const auto none = readNoticeMemory(dir.path());
  ASSERT_TRUE(none) << none.error().message;
  EXPECT_FALSE(*none);

  // The capital digits show that a hash comes back as it was written, its case unchanged.
  const NoticeMemory kept{"4abc", 150'001, {hash, std::string(64, 'B')}, 42};
  ASSERT_TRUE(saveNoticeMemory(dir.path(), kept));
  const auto again = readNoticeMemory(dir.path());
  ASSERT_TRUE(again) << again.error().message;
  ASSERT_TRUE(*again);
  EXPECT_EQ(**again, kept);
}

}  // namespace
}  // namespace lanvex
