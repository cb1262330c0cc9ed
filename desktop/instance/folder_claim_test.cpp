#include "instance/folder_claim.h"

#include <gtest/gtest.h>

#include "launcher/second_start.h"
#include "support/file_helpers.h"
#include "support/temporary_directory.h"

namespace lanvex {
namespace {

using namespace std::chrono_literals;
using testing::contentsOf;
using testing::TemporaryDirectory;
using testing::writeFile;

const std::string address = "http://127.0.0.1:40123/?token=" + std::string(64, 'a');

TEST(FolderClaim, TheHolderPublishesItsAddressAndTakesItAway) {
  TemporaryDirectory folder;
  const auto addressFile = folder.path() / dashboardAddressFileName;
  // Left by a holder that crashed: nobody may be sent there.
  writeFile(addressFile, "http://127.0.0.1:1/?token=" + std::string(64, 'b'));
  {
    auto claim = FolderClaim::tryClaim(folder.path());
    ASSERT_TRUE(claim && *claim);
    EXPECT_FALSE(std::filesystem::exists(addressFile));

    auto second = FolderClaim::tryClaim(folder.path());
    ASSERT_TRUE(second);
    EXPECT_FALSE(*second);

    ASSERT_TRUE((*claim)->publishAddress(address));
    EXPECT_EQ(contentsOf(addressFile), address);
    const auto found = runningDashboardAddress(folder.path(), 0ms);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, address);

    // A moved claim still holds the folder and its address.
    std::optional<FolderClaim> moved(std::move(**claim));
    claim->reset();
    EXPECT_TRUE(std::filesystem::exists(addressFile));
    EXPECT_FALSE(*FolderClaim::tryClaim(folder.path()));
  }
  EXPECT_FALSE(std::filesystem::exists(addressFile));
  EXPECT_TRUE(*FolderClaim::tryClaim(folder.path()));
}

}  // namespace
}  // namespace lanvex
