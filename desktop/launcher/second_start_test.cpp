#include "launcher/second_start.h"

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "instance/folder_claim.h"
#include "platform/file_reading.h"
#include "support/file_helpers.h"
#include "support/temporary_directory.h"

namespace lanvex {
namespace {

using namespace std::chrono_literals;
using testing::TemporaryDirectory;
using testing::writeFile;

const std::string token(64, 'f');
const std::string address = "http://127.0.0.1:65535/?token=" + token;

// A launcher of this process holding the folder, as a running launcher holds it.
FolderClaim holdFolder(const std::filesystem::path& folder) {
  auto claim = FolderClaim::tryClaim(folder);
  EXPECT_TRUE(claim && *claim);
  return std::move(**claim);
}

TEST(ClaimOrFindHolder, OnlyALauncherAddressWithItsPageCounts) {
  TemporaryDirectory folder;
  const FolderClaim holder = holdFolder(folder.path());
  const auto addressFile = folder.path() / dashboardAddressFileName;
  const auto pageFile = folder.path() / dashboardPageFileName;
  struct Case {
    std::string address;
    std::optional<std::string> page;  // nullopt: no page
  };
  const Case refused[] = {
      {"", forwardingPage("")},
      {"https://example.org/", forwardingPage("https://example.org/")},
      {address + "\n", forwardingPage(address + "\n")},
      {"http://127.0.0.1:40123/?token=" + std::string(63, 'f'), forwardingPage("http://127.0.0.1:40123/?token=" + std::string(63, 'f'))},
      {"http://127.0.0.1:40123/?token=" + std::string(64, 'F'), forwardingPage("http://127.0.0.1:40123/?token=" + std::string(64, 'F'))},
      {"http://127.0.0.1:65536/?token=" + token, forwardingPage("http://127.0.0.1:65536/?token=" + token)},
      {"http://127.0.0.1:0/?token=" + token, forwardingPage("http://127.0.0.1:0/?token=" + token)},
      {"http://localhost:40123/?token=" + token, forwardingPage("http://localhost:40123/?token=" + token)},
      {address + "&x=1", forwardingPage(address + "&x=1")},
      // A browser would be opened on a page that is not there or leads elsewhere.
      {address, std::nullopt},
      {address, forwardingPage("http://127.0.0.1:40123/?token=" + token)},
      {address, forwardingPage(address) + " "},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.address + (c.page ? "" : ", no page"));
    writeFile(addressFile, c.address);
    std::filesystem::remove(pageFile);
    if (c.page) writeFile(pageFile, *c.page);
    const auto found = claimOrFindHolder(folder.path(), 0ms);
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().message, "another Lanvex is using " + pathText(folder.path()));
  }
}

TEST(ClaimOrFindHolder, AStartWaitsForTheHolderToPublishOrToLetGo) {
  TemporaryDirectory folder;
  {
    // A holder still starting: its address comes while the second start waits.
    FolderClaim holder = holdFolder(folder.path());
    auto publisher = std::async(std::launch::async, [&] {
      std::this_thread::sleep_for(300ms);
      return holder.publishAddress(address);
    });
    const auto found = claimOrFindHolder(folder.path(), 5s);
    ASSERT_TRUE(publisher.get());
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_FALSE(found->claim);
    EXPECT_EQ(found->runningAddress, address);
  }
  {
    // A holder that has begun to stop: its address is gone, and once it lets the folder go the
    // second start has it.
    std::optional<FolderClaim> holder = holdFolder(folder.path());
    ASSERT_TRUE(holder->publishAddress(address));
    ASSERT_TRUE(holder->withdrawAddress());
    auto stopper = std::async(std::launch::async, [&] {
      std::this_thread::sleep_for(300ms);
      holder.reset();
    });
    const auto found = claimOrFindHolder(folder.path(), 5s);
    stopper.get();
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_TRUE(found->claim);
    EXPECT_TRUE(found->runningAddress.empty());
  }
}

}  // namespace
}  // namespace lanvex
