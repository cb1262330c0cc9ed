// The manager on a full disk, through the real launcher: its cached catalogue is not written
// again when the publisher still serves the same bytes, and a newer one that cannot be kept is
// used anyway, so the installed chains stay in the library.
#include <sys/mount.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "manager/manager_fixture.h"
#include "manager/manager_state.h"
#include "support/file_helpers.h"

namespace lanvex::e2e {
namespace {

using namespace std::chrono_literals;

class FullDisk : public ManagerTest {
 protected:
  void SetUp() override {
    ManagerTest::SetUp();
    std::filesystem::create_directories(root());
    mounted_ = ::geteuid() == 0 && ::mount("tmpfs", root().c_str(), "tmpfs", 0, "size=256k,mode=0700") == 0;
  }
  void TearDown() override {
    launcher_.reset();
    if (mounted_) ::umount2(root().c_str(), MNT_DETACH);
    ManagerTest::TearDown();
  }

  // Fills the root's file system to the last byte.
  void fillTheDisk() {
    std::ofstream filler(root() / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) filler.flush();
    std::ofstream last(root() / "filler-2", std::ios::binary);
    while (last.put('x')) last.flush();
  }

  void restartAndWaitUntilIdle() {
    if (launcher_) {
      EXPECT_EQ(launcher_->post("/api/shutdown").status, 200);
      ASSERT_TRUE(launcher_->waitForExit(20s));
    }
    launcher_ = startManager("launcher-" + std::to_string(++runs_) + ".log");
    ASSERT_TRUE(launcher_ && launcher_->port() != 0);
    ASSERT_TRUE(launcher_->waitForStatus([](const auto& status) { return !busy(status); }, 20s));
  }

  bool mounted_ = false;
  int runs_ = 0;
};

TEST_F(FullDisk, TheLibraryStaysWithTheSameOrANewerCatalogue) {
  if (!mounted_) GTEST_SKIP() << "no tmpfs could be mounted here";
  publishCatalog({packChain("LVA").chain}, 1);
  restartAndWaitUntilIdle();
  const std::string cached = testing::contentsOf(root() / "catalog.json");
  ASSERT_FALSE(cached.empty());

  fillTheDisk();
  restartAndWaitUntilIdle();
  auto status = launcher_->status();
  EXPECT_EQ(textMember(status, "catalogError"), "");
  EXPECT_EQ(textMember(status, "catalogSource"), "live");
  EXPECT_FALSE(chainEntry(status, "LVA").empty());

  publishCatalog({packChain("LVA").chain, packChain("LVB").chain}, 2);
  EXPECT_EQ(launcher_->post("/api/catalog/refresh").status, 202);
  const auto refreshed = launcher_->waitForStatus(
      [](const auto& record) { return !busy(record) && !chainEntry(record, "LVB").empty(); }, 20s);
  ASSERT_TRUE(refreshed) << launcher_->log();
  EXPECT_EQ(textMember(*refreshed, "catalogError"), "");
  EXPECT_EQ(textMember(*refreshed, "catalogSource"), catalogSourceLiveUnsaved);
  EXPECT_EQ(testing::contentsOf(root() / "catalog.json"), cached);
  EXPECT_NE(launcher_->log().find("verified chain catalog could not be saved: "), std::string::npos) << launcher_->log();
}

}  // namespace
}  // namespace lanvex::e2e
