// The log of a launcher that has no standard error (on POSIX: a closed descriptor 2).
#include "platform/log.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "support/file_helpers.h"
#include "support/temporary_directory.h"

namespace lanvex {
namespace {

TEST(LogFile, WithoutStandardErrorLinesGoToTheFileWhichIsRenamedPastItsLimit) {
  const testing::TemporaryDirectory directory;
  const auto file = directory.path() / "lanvex.log";
  const std::string older(logFileLimit, 'o');
  // In a child of its own: the log file, once set, is the process's for good.
  EXPECT_EXIT(
      {
        { std::ofstream(file, std::ios::binary) << older; }
        ::close(STDERR_FILENO);
        keepLogFileWhenStandardErrorIsGone(file);
        logLine("Dashboard: http://127.0.0.1:1/?token=x");
        logLine("second");
        const std::string kept = testing::contentsOf(file);
        const bool dated = std::regex_match(
            kept, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d Dashboard: http://127\.0\.0\.1:1/\?token=x\n)"
                             R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d second\n)"));
        const bool rotated = testing::contentsOf(file.string() + ".1") == older;
        const bool ownerOnly = testing::modeOf(file) == 0600u;
        std::_Exit(dated && rotated && ownerOnly ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(LogFile, WithStandardErrorNoFileIsWritten) {
  const testing::TemporaryDirectory directory;
  const auto file = directory.path() / "lanvex.log";
  EXPECT_EXIT(
      {
        keepLogFileWhenStandardErrorIsGone(file);
        logLine("only on standard error");
        std::_Exit(std::filesystem::exists(file) ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "only on standard error");
}

}  // namespace
}  // namespace lanvex
