#include "chain/engine_log_tail.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_reading.h"
#include "platform/process.h"
#include "support/file_helpers.h"
#include "support/temporary_directory.h"
#include "util/text.h"

namespace lanvex {
namespace {

using namespace std::string_literals;

class EngineLogTail : public ::testing::Test {
 protected:
  // The tail of a log holding `bytes`.
  std::string tailOf(const std::string& bytes, const std::vector<std::string>& secrets = {}, EngineLogLimits limits = {}) {
    testing::writeFile(log_, bytes);
    const Result<std::string> tail = engineLogTail(log_, secrets, limits);
    if (!tail) ADD_FAILURE() << tail.error().message;
    return tail ? *tail : "<failed>";
  }

  testing::TemporaryDirectory work_{"lanvex-log-tail"};
  const std::filesystem::path log_ = work_.path() / "node.log";
};

// Before an engine's first start there is no log, nor perhaps even its directory.
TEST_F(EngineLogTail, AnswersEmptyForAMissingLogAndNamesTheFileOfAnyOtherFailure) {
  for (const std::filesystem::path& missing : {log_, work_.path() / "absent" / "wallet.log"}) {
    const Result<std::string> tail = engineLogTail(missing, {});
    ASSERT_TRUE(tail) << tail.error().message;
    EXPECT_EQ(*tail, "");
  }
  std::filesystem::create_directory(log_);
  const Result<std::string> tail = engineLogTail(log_, {});
  ASSERT_FALSE(tail);
  const std::string& message = tail.error().message;
  EXPECT_TRUE(message.starts_with("open " + pathText(log_) + ": ") || message.starts_with("read " + pathText(log_) + ": ")) << message;
}

TEST_F(EngineLogTail, KeepsTheLastWholeLinesOfTheEndOfTheFile) {
  struct Case {
    std::string bytes;
    EngineLogLimits limits;
    std::string expected;
  };
  const Case cases[] = {
      {"one\ntwo\nthree\n", {}, "one\ntwo\nthree\n"},
      // The last 8 bytes start inside "two": that line is left out.
      {"one\ntwo\nthree\n", {8, 200}, "three\n"},
      // The last 10 bytes start right after a line feed: "two" is whole and stays.
      {"one\ntwo\nthree\n", {10, 200}, "two\nthree\n"},
      // A line longer than the window has no whole line in it.
      {"0123456789abcdef", {8, 200}, ""},
      // The window starts inside a three-byte character: nothing of it shows.
      {"x\xE2\x82\xAC\xE2\x82\xAC\nok\n", {6, 200}, "ok\n"},
      // A last line without its line feed counts; the final line feed does not begin another.
      {"a\nb\nc\nd", {64, 2}, "c\nd"},
      {"a\nb\nc\nd\n", {64, 2}, "c\nd\n"},
      {"a\n\n\nb\n", {64, 3}, "\n\nb\n"},
      // A character the engine has only begun to write waits for the next read.
      {"a\nb\xE2\x82", {}, "a\nb"},
      {"a\nb\xE2\x82\xAC", {}, "a\nb\xE2\x82\xAC"},
  };
  for (const Case& c : cases) EXPECT_EQ(tailOf(c.bytes, {}, c.limits), c.expected) << quoted(c.bytes) << " " << c.limits.maxBytes;
}

// A log past 4 GiB is read at its end alone: reading it whole would take minutes and as much
// memory, and 32-bit file offsets would land in the wrong place. The file is sparse, so it costs
// next to no disk.
TEST_F(EngineLogTail, ReadsOnlyTheEndOfAFileLargerThanFourGibibytes) {
  testing::writeFile(log_, "");
  std::filesystem::resize_file(log_, (std::uintmax_t{5} << 30));
  std::ofstream(log_, std::ios::binary | std::ios::app) << "\nfirst\nsecond\n";
  const Result<std::string> tail = engineLogTail(log_, {});
  ASSERT_TRUE(tail) << tail.error().message;
  EXPECT_EQ(*tail, "first\nsecond\n");
}

// The engine holds its log open for appending the whole time it runs.
TEST_F(EngineLogTail, ReadsALogThatTheEngineHoldsOpen) {
  testing::writeFile(log_, "started\n");
  const Result<OutputLog> engineSide = OutputLog::open(log_);
  ASSERT_TRUE(engineSide) << engineSide.error().message;
  const Result<std::string> tail = engineLogTail(log_, {});
  ASSERT_TRUE(tail) << tail.error().message;
  EXPECT_EQ(*tail, "started\n");
}

TEST_F(EngineLogTail, RemovesWhatATerminalWouldActOn) {
  const std::pair<std::string, std::string> cases[] = {
      // The engines' coloured lines as they reach a file: colour, prefix, colour, message, reset.
      {"\x1b[0;36m2024-05-01 10:00:00.000\tI \x1b[0;36mSynced 10/20\n\x1b[0m\x1b[1;31m2024 E \x1b[1;31mfailed\n\x1b[0m",
       "2024-05-01 10:00:00.000\tI Synced 10/20\n2024 E failed\n"},
      {"a\r\nb\rc\n", "a\nbc\n"},
      {"a\x00\x07\x08\x7f b\x0b\x0c\n"s, "a b\n"},
      // C1 controls, among them the one-character form of ESC [ with its parameters.
      {"a\xC2\x85" "b\xC2\x9B" "1;2mc\n", "abc\n"},
      // Window titles, ended by BEL or by ESC \, and one never ended, which stops at the line's end.
      {"\x1b]0;title\x07one\n\x1b]2;title\x1b\\two\n\x1b]0;never ended\nthree\n", "one\ntwo\n\nthree\n"},
      // Two-byte escapes (save and restore the cursor, pick a character set).
      {"\x1b" "7saved\x1b" "8\x1b(B\n", "saved\n"},
      {"text\x1b", "text"},
      {"a\xFF\xC0\xAF" "b\n", "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "b\n"},
      {"\tcaf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80\n", "\tcaf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80\n"},
  };
  for (const auto& [bytes, expected] : cases) EXPECT_EQ(tailOf(bytes), expected) << quoted(bytes);
}

TEST_F(EngineLogTail, HidesEveryOccurrenceOfEachSecret) {
  const std::string mark(hiddenSecretMark);
  const std::vector<std::string> secret{"4f2a9c"};
  struct Case {
    std::string bytes;
    std::vector<std::string> secrets;
    std::string expected;
  };
  const Case cases[] = {
      {"--rpc-login lanvex:4f2a9c --daemon-login lanvex:4f2a9c\n", secret,
       "--rpc-login lanvex:" + mark + " --daemon-login lanvex:" + mark + "\n"},
      // A secret inside another is not searched for first, or the rest of the longer one would show.
      {"x 4f2a9c y 9c\n", {"9c", "4f2a9c"}, "x " + mark + " y " + mark + "\n"},
      // What the cleaning removes from inside a secret does not hide it from the search.
      {"pass 4f\x1b[0m2a9c\n", secret, "pass " + mark + "\n"},
      {"4f2a\r9c\n", secret, mark + "\n"},
      // ESC [ 4 f is a whole escape sequence: cleaned first, the secret would lose "4f" and not match.
      {"\x1b[4f2a9c\n", secret, mark + "\n"},
      {"a 4f2a9c b\n", {"", "4f2a9c"}, "a " + mark + " b\n"},
      // The start of a secret on the line the engine is still writing; a finished line is left as it is.
      {"ok\nlogin lanvex:4f2a", secret, "ok\nlogin lanvex:" + mark},
      {"ok\nlogin lanvex:4f2a\n", secret, "ok\nlogin lanvex:4f2a\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(tailOf(c.bytes, c.secrets), c.expected) << quoted(c.bytes);
}

}  // namespace
}  // namespace lanvex
