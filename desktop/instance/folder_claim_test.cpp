#include "instance/folder_claim.h"

#include <gtest/gtest.h>

#include "support/file_helpers.h"
#include "support/temporary_directory.h"

namespace lanvex {
namespace {

using testing::contentsOf;
using testing::TemporaryDirectory;
using testing::writeFile;

const std::string address = "http://127.0.0.1:40123/?token=" + std::string(64, 'a');

TEST(FolderClaim, TheHolderPublishesItsAddressAndPageAndTakesThemAway) {
  TemporaryDirectory folder;
  const auto addressFile = folder.path() / dashboardAddressFileName;
  const auto pageFile = folder.path() / dashboardPageFileName;
  // Left by a holder that crashed: nobody may be sent there.
  const std::string stale = "http://127.0.0.1:1/?token=" + std::string(64, 'b');
  writeFile(addressFile, stale);
  writeFile(pageFile, forwardingPage(stale));
  {
    auto claim = FolderClaim::tryClaim(folder.path());
    ASSERT_TRUE(claim && *claim);
    EXPECT_FALSE(std::filesystem::exists(addressFile));
    EXPECT_FALSE(std::filesystem::exists(pageFile));

    auto second = FolderClaim::tryClaim(folder.path());
    ASSERT_TRUE(second);
    EXPECT_FALSE(*second);

    ASSERT_TRUE((*claim)->publishAddress(address));
    EXPECT_EQ(contentsOf(addressFile), address);
    EXPECT_EQ((*claim)->dashboardPage(), pageFile);
    const std::string page = contentsOf(pageFile);
    EXPECT_NE(page.find("<meta http-equiv=\"refresh\" content=\"0; url=" + address + "\">"), std::string::npos) << page;

    // A moved claim still holds the folder and its address.
    std::optional<FolderClaim> moved(std::move(**claim));
    claim->reset();
    EXPECT_TRUE(std::filesystem::exists(addressFile));
    EXPECT_TRUE(std::filesystem::exists(pageFile));
    EXPECT_FALSE(*FolderClaim::tryClaim(folder.path()));

    // A stop has begun: the folder is still held, but nobody is sent here any more.
    ASSERT_TRUE(moved->withdrawAddress());
    EXPECT_FALSE(std::filesystem::exists(addressFile));
    EXPECT_FALSE(std::filesystem::exists(pageFile));
    EXPECT_FALSE(*FolderClaim::tryClaim(folder.path()));
    ASSERT_TRUE(moved->publishAddress(address));
  }
  EXPECT_FALSE(std::filesystem::exists(addressFile));
  EXPECT_FALSE(std::filesystem::exists(pageFile));
  EXPECT_TRUE(*FolderClaim::tryClaim(folder.path()));
}

}  // namespace
}  // namespace lanvex
