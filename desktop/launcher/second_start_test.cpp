/*
 * Puts different texts in a folder's dashboard address file and checks which of them a second
 * start accepts as the address of the launcher already running there. Refused texts must give the
 * folder-in-use error, and a good address that appears during the wait must be returned.
 */
#include "launcher/second_start.h"

#include <thread>

#include <gtest/gtest.h>

#include "instance/folder_claim.h"
#include "support/file_helpers.h"
#include "support/temporary_directory.h"

namespace lanvex {
namespace {

using namespace std::chrono_literals;
using testing::TemporaryDirectory;
using testing::writeFile;

TEST(RunningDashboardAddress, OnlyALauncherAddressCountsAndTheWaitEnds) {
  TemporaryDirectory folder;
  const auto addressFile = folder.path() / dashboardAddressFileName;
  const std::string token(64, 'f');
  // Several are near misses: 63 token characters is one short of 64, 65536 is one past the highest
  // port, and a single trailing newline is enough to refuse.
  const std::string refused[] = {
      "",
      "https://example.org/",
      "http://127.0.0.1:40123/?token=" + token + "\n",
      "http://127.0.0.1:40123/?token=" + std::string(63, 'f'),
      "http://127.0.0.1:40123/?token=" + std::string(64, 'F'),
      "http://127.0.0.1:65536/?token=" + token,
      "http://127.0.0.1:0/?token=" + token,
      "http://localhost:40123/?token=" + token,
      "http://127.0.0.1:40123/?token=" + token + "&x=1",
  };
  for (const auto& text : refused) {
    SCOPED_TRACE(text);
    writeFile(addressFile, text);
    const auto found = runningDashboardAddress(folder.path(), 0ms);
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().message, "another Lanvex is using " + folder.path().string());
  }

  // An address written while the second start waits is found.
  std::filesystem::remove(addressFile);
  std::thread writer([&] {
    std::this_thread::sleep_for(300ms);
    // 65535 is the highest valid port, the accepted neighbour of the refused 65536.
    writeFile(addressFile, "http://127.0.0.1:65535/?token=" + token);
  });
  const auto found = runningDashboardAddress(folder.path(), 5s);
  // Joined before the assertion, which leaves the test on failure: destroying a joinable thread
  // would terminate the process.
  writer.join();
  ASSERT_TRUE(found) << found.error().message;
  EXPECT_EQ(*found, "http://127.0.0.1:65535/?token=" + token);
}

}  // namespace
}  // namespace lanvex
