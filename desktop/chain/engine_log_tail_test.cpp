#include "chain/engine_log_tail.h"

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_reading.h"
#include "platform/process.h"
#if !defined(_WIN32)
#include "support/fifo.h"
#endif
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

// Whatever else stands at the log's name is refused without being read or waited on: a link could
// lead out of the data folder, and a FIFO without a writer would hold the request for good.
TEST_F(EngineLogTail, RefusesWhatIsNotARegularFileAtOnce) {
  const std::filesystem::path outside = work_.path() / "outside.txt";
  testing::writeFile(outside, "from outside the data folder\n");
  std::vector<std::function<void()>> makers;
  if (testing::symbolicLinksCanBeMade) {
    makers.push_back([&] { std::filesystem::create_symlink(outside, log_); });
    makers.push_back([&] { std::filesystem::create_symlink(work_.path() / "nowhere", log_); });
  }
#if !defined(_WIN32)
  makers.push_back([&] { testing::makeFifo(log_); });
  makers.push_back([&] { std::filesystem::create_directory(log_); });
#endif
  for (const auto& make : makers) {
    std::filesystem::remove(log_);
    make();
    Result<std::string> tail = std::string("<not called>");
#if !defined(_WIN32)
    EXPECT_FALSE(testing::blocksOnFifo(log_, [&] { tail = engineLogTail(log_, {}); }));
#else
    tail = engineLogTail(log_, {});
#endif
    EXPECT_FALSE(tail) << *tail;
    if (!tail) {
      EXPECT_EQ(tail.error().message, "open " + pathText(log_) + ": not a regular file");
    }
  }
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
      // A last line longer than the window shows its end, from the first character left whole.
      {"0123456789abcdef", {8, 200}, "\xE2\x80\xA6" "89abcdef"},
      {"one\n0123456789abcdef\n", {8, 200}, "\xE2\x80\xA6" "9abcdef\n"},
      {"x\xE2\x82\xAC\xE2\x82\xAC", {5, 200}, "\xE2\x80\xA6\xE2\x82\xAC"},
      // The window starts inside a colour: none of it shows.
      {"\x1b[1;31mred text", {12, 200}, "\xE2\x80\xA6" "red text"},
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
      // Control strings go with their payloads (sixel graphics, application commands, privacy
      // messages, start of string), ended by ESC \ alone: a BEL inside is payload.
      {"a\x1bPq#0;2;0;0;0#0~~\x1b\\b\x1b_hidden\x1b\\c\x1b^private\x1b\\d\x1bXs\x07till\x1b\\e\n", "abcde\n"},
      // Their C1 forms, ended by the C1 string terminator, or by BEL for a window title.
      {"a\xC2\x90" "dcs\xC2\x9C" "b\xC2\x9F" "apc\xC2\x9C" "c\xC2\x9E" "pm\xC2\x9C" "d\xC2\x9D" "osc\x07" "e\n", "abcde\n"},
      {"\x1bPnever ended\nnext\n", "\nnext\n"},
      // Bidirectional controls that would make the line read otherwise; a joiner inside an emoji stays.
      {"a\xE2\x80\xAE" "b\xE2\x81\xA6" "c\xE2\x81\xA9\xE2\x80\x8F\xD8\x9C" "d\xE2\x80\xAA\xE2\x80\x8E" "e\n", "abcde\n"},
      {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB\n", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB\n"},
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
      {"ok\nlogin lanvex:4F2A", secret, "ok\nlogin lanvex:" + mark},
      {"ok\nlogin lanvex:4f2a\n", secret, "ok\nlogin lanvex:4f2a\n"},
      // In another letter case.
      {"PASS 4F2A9C, pass 4f2A9c\n", secret, "PASS " + mark + ", pass " + mark + "\n"},
      // Wrapped onto the next line, with or without CR and indentation, colours around the break;
      // the line break stays.
      {"login lanvex:4f2a\n9c ok\n", secret, "login lanvex:" + mark + "\n" + mark + " ok\n"},
      {"4\r\n\t  f2a9C\n", secret, mark + "\n\t  " + mark + "\n"},
      {"4f2a\x1b[0m\n\x1b[0;36m9c\n", secret, mark + "\n" + mark + "\n"},
      {"ok\nlogin 4f2\n  a", secret, "ok\nlogin " + mark + "\n  " + mark},
      // Wrapped twice, or broken where no wrap puts a break, it is no occurrence of the secret.
      {"4f\n2a\n9c\n", secret, "4f\n2a\n9c\n"},
      {"4f2a x\n9c\n", secret, "4f2a x\n9c\n"},
      // Overlapping secrets hide as one: hidden one after the other, the second would keep its end.
      {"x abcdef y\n", {"abcd", "cdef"}, "x " + mark + " y\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(tailOf(c.bytes, c.secrets), c.expected) << quoted(c.bytes);
}

// The window's start may cut a secret, even one wrapped onto the window's first line: its end is
// found with its start in front of the window, which is never shown.
TEST_F(EngineLogTail, HidesTheEndOfASecretThatTheWindowCuts) {
  const std::string mark(hiddenSecretMark);
  const std::vector<std::string> secret{"4f2a9c"};
  struct Case {
    std::string bytes;
    std::size_t maxBytes;
    std::string expected;
  };
  const Case cases[] = {
      {"login lanvex:4f2a9c done", 9, std::string(cutLineMark) + mark + " done"},
      {"login lanvex:4f2a9c done\n", 7, std::string(cutLineMark) + mark + " done\n"},
      {"login lanvex:4f2a\n9c ok\nnext\n", 11, mark + " ok\nnext\n"},
      {"login lanvex:4f2a\n  9c ok", 5, std::string(cutLineMark) + mark + " ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(tailOf(c.bytes, secret, {c.maxBytes, 200}), c.expected) << quoted(c.bytes);
}

}  // namespace
}  // namespace lanvex
