// The Windows opener: rundll32 from the search path, exactly two arguments, a hidden window.
#include "platform/url_opener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/test_environment.h"
#include "platform/windows_headers.h"
#include "support/file_helpers.h"
#include "support/temporary_directory.h"

namespace lanvex {
namespace {

// Checks the start through the record the probe writes: the raw command line, the arguments as
// split again, the window setting, the console and the input.
TEST(WindowsOpenUrl, StartsRundll32FromTheSearchPathWithAHiddenWindow) {
  const testing::TemporaryDirectory directory;
  // The probe stands in for rundll32 and writes down how it was started.
  std::filesystem::copy_file(LANVEX_PLATFORM_PROBE, directory.path() / "rundll32.exe");
  const auto recordFile = directory.path() / "record";
  // PATH holds only the scratch folder, where the copied probe carries the name openUrl asks for.
  const ScopedEnvironmentVariable path("PATH", directory.path().string());
  const ScopedEnvironmentVariable recordTo("LANVEX_PROBE_RECORD", recordFile.string());

  const std::string url = "http://127.0.0.1:43210/?token=0123abcd&x=a b";
  const Status opened = openUrl(url);
  ASSERT_TRUE(opened) << opened.error().message;
  // openUrl returns once the handler has started, so the record can appear later; the limit lets a
  // broken run end.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(recordFile) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Only the URL is quoted, because of the space in "a b"; the split argument has no quotes again.
  EXPECT_EQ(testing::contentsOf(recordFile),
            "commandLine=rundll32 url.dll,FileProtocolHandler \"" + url + "\"\n"
            "argumentCount=2\n"
            "argument=url.dll,FileProtocolHandler\n"
            "argument=" + url + "\n"
            "showWindow=" + std::to_string(SW_HIDE) + "\n"
            "consoleWindow=no\n"
            "input=empty\n");
}

TEST(WindowsOpenUrl, ALocalPageIsGivenAsItsFileUrl) {
  const testing::TemporaryDirectory directory;
  std::filesystem::copy_file(LANVEX_PLATFORM_PROBE, directory.path() / "rundll32.exe");
  const auto recordFile = directory.path() / "record";
  const ScopedEnvironmentVariable path("PATH", directory.path().string());
  const ScopedEnvironmentVariable recordTo("LANVEX_PROBE_RECORD", recordFile.string());

  const Status opened = openLocalFile(R"(C:\Users\Jo Smith\AppData\Roaming\Lanvex\dashboard.html)");
  ASSERT_TRUE(opened) << opened.error().message;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(recordFile) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // No space, so no quotes that rundll32 would hand on as part of the name.
  const std::string url = "file:///C:/Users/Jo%20Smith/AppData/Roaming/Lanvex/dashboard.html";
  EXPECT_EQ(testing::contentsOf(recordFile),
            "commandLine=rundll32 url.dll,FileProtocolHandler " + url + "\n"
            "argumentCount=2\n"
            "argument=url.dll,FileProtocolHandler\n"
            "argument=" + url + "\n"
            "showWindow=" + std::to_string(SW_HIDE) + "\n"
            "consoleWindow=no\n"
            "input=empty\n");
}

TEST(WindowsOpenUrl, FileUrlsOfDrivesSharesAndExtendedPaths) {
  struct Case {
    const char* path;
    const char* url;
  };
  const Case cases[] = {
      {R"(C:\Users\u\Lanvex\dashboard.html)", "file:///C:/Users/u/Lanvex/dashboard.html"},
      {R"(C:\Users\u\Lanvex\..\x\.\dashboard.html)", "file:///C:/Users/u/x/dashboard.html"},
      {R"(\\?\C:\Users\u\CON\dashboard.html)", "file:///C:/Users/u/CON/dashboard.html"},
      {R"(\\server\share\Lanvex\dashboard.html)", "file://server/share/Lanvex/dashboard.html"},
      {R"(\\server\share\Lanvex\..\x\dashboard.html)", "file://server/share/x/dashboard.html"},
      {R"(\\?\UNC\server\share\dashboard.html)", "file://server/share/dashboard.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(localFileUrl(c.path), c.url);
  }
  // A relative path is made absolute against the working directory.
  const testing::TemporaryDirectory directory;
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(directory.path());
  EXPECT_EQ(localFileUrl("dashboard.html"), localFileUrl(directory.path() / "dashboard.html"));
  EXPECT_TRUE(localFileUrl("dashboard.html").starts_with("file:///")) << localFileUrl("dashboard.html");
  std::filesystem::current_path(before);
}

// The folder on PATH is empty, so the start itself fails and openUrl hands that error back.
TEST(WindowsOpenUrl, FailsWhenNoOpenerIsOnTheSearchPath) {
  const testing::TemporaryDirectory directory;
  const ScopedEnvironmentVariable path("PATH", directory.path().string());
  const Status opened = openUrl("http://127.0.0.1:1/");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message, "start rundll32: executable file not found in %PATH%");
}

}  // namespace
}  // namespace lanvex
