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
