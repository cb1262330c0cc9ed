#include "platform/url_opener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>
#include <thread>

#include "platform/test_environment.h"

namespace lanvex {
namespace {

// Polls `condition` for up to ten seconds; the limit only keeps a broken run from hanging.
template <class Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The search path holds only a scratch directory, where a test may put a fake opener.
class OpenUrlTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "lanvex-opener-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    path_.emplace("PATH", directory_.string());
  }
  void TearDown() override {
    path_.reset();
    std::filesystem::remove_all(directory_);
  }

  // Puts an xdg-open in the search path that writes its own process id, its argument count and
  // its arguments, then renames the record into place so that the test never reads half of it.
  void installRecordingOpener() {
    record_ = directory_ / "record";
    const std::filesystem::path opener = directory_ / "xdg-open";
    {
      std::ofstream script(opener);
      script << "#!/bin/sh\nprintf '%s\\n' \"$$\" \"$#\" \"$@\" > '" << record_.string() << ".tmp'\n"
             << "/bin/mv '" << record_.string() << ".tmp' '" << record_.string() << "'\n";
    }
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  }

  // The recorded lines once the opener has run: its process id, the argument count, the arguments.
  std::vector<std::string> recorded() const {
    if (!eventually([&] { return std::filesystem::exists(record_); })) return {};
    std::ifstream file(record_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }

  std::filesystem::path directory_;
  std::filesystem::path record_;
  std::optional<ScopedEnvironmentVariable> path_;
};

TEST_F(OpenUrlTest, StartsXdgOpenWithTheUrlAndCollectsIt) {
  installRecordingOpener();
  const std::string url = "http://127.0.0.1:43210/?token=0123abcd&x=a b";
  const Status opened = openUrl(url);
  ASSERT_TRUE(opened) << opened.error().message;

  const std::vector<std::string> lines = recorded();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "1");
  EXPECT_EQ(lines[2], url);

  // An exited child that nobody collects stays listed (as a zombie) until the launcher ends.
  const std::filesystem::path processEntry = "/proc/" + lines[0];
  EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(processEntry); }))
      << "the opener " << lines[0] << " was never collected";
}

TEST_F(OpenUrlTest, ALocalPageIsGivenAsItsAbsoluteFileUrl) {
  installRecordingOpener();
  const std::filesystem::path page = directory_ / "data dir" / "dashboard.html";
  const Status opened = openLocalFile(page);
  ASSERT_TRUE(opened) << opened.error().message;
  const std::vector<std::string> lines = recorded();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "1");
  EXPECT_EQ(lines[2], "file://" + directory_.string() + "/data%20dir/dashboard.html");

  // A relative path is made absolute against the working directory.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(directory_);
  EXPECT_EQ(localFileUrl("data/dashboard.html"), "file://" + directory_.string() + "/data/dashboard.html");
  std::filesystem::current_path(before);
}

TEST_F(OpenUrlTest, AnOpenerInTheCurrentDirectoryIsNeverTaken) {
  const std::filesystem::path opener = directory_ / "xdg-open";
  std::ofstream(opener) << "#!/bin/sh\n";
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(directory_);
  for (const char* searchPath : {":/nonexistent", "/nonexistent:", ".", "./"}) {
    SCOPED_TRACE(searchPath);
    ScopedEnvironmentVariable path("PATH", searchPath);
    const Status opened = openUrl("http://127.0.0.1:1/");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message, "start xdg-open: no such file or directory");
  }
  std::filesystem::current_path(before);
}

TEST_F(OpenUrlTest, FailsWhenNoOpenerIsOnTheSearchPath) {
  const Status opened = openUrl("http://127.0.0.1:1/");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message, "start xdg-open: no such file or directory");
}

}  // namespace
}  // namespace lanvex
