// One launcher per data root through the real launcher: a second start is sent to the running
// dashboard instead of starting its own server and engines, whether it is a second manager or a
// packaged launcher of the chain the manager has open; and what a killed run left behind is
// removed at the next start.
#include <signal.h>

#include <gtest/gtest.h>

#include "install/chain_installation.h"
#include "instance/folder_claim.h"
#include "manager/manager_fixture.h"
#include "support/file_helpers.h"

namespace lanvex::e2e {
namespace {

using namespace std::chrono_literals;

std::string addressOf(const LauncherRun& run) {
  return "http://127.0.0.1:" + std::to_string(run.port()) + "/?token=" + run.token();
}

class SingleInstance : public ManagerTest {
 protected:
  // Starts a second launcher and answers its log once it has ended with status 0.
  std::string secondStart(const std::filesystem::path& program) {
    const auto second = LauncherRun::launch(program, work() / "second.log");
    if (!second) return "not started";
    const auto exit = second->waitForExit(15s);
    EXPECT_TRUE(exit && exit->succeeded()) << (exit ? exit->text() : "still running") << "\n" << second->log();
    return second->log();
  }
};

TEST_F(SingleInstance, ASecondManagerSendsTheUserToTheRunningOne) {
  publishCatalog({packChain("LVA").chain}, 1);
  launcher_ = startManager();
  ASSERT_TRUE(launcher_ && launcher_->port() != 0);

  const std::string log = secondStart(LANVEX_TEST_LAUNCHER);
  EXPECT_NE(log.find("Lanvex is already running: " + addressOf(*launcher_) + "\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("Dashboard: "), std::string::npos) << log;
  EXPECT_FALSE(launcher_->status().empty());

  // The address and its page go with their holder, and the root is free for the next start.
  EXPECT_EQ(launcher_->post("/api/shutdown").status, 200);
  ASSERT_TRUE(launcher_->waitForExit(20s));
  EXPECT_FALSE(std::filesystem::exists(root() / dashboardAddressFileName));
  EXPECT_FALSE(std::filesystem::exists(root() / dashboardPageFileName));
  launcher_ = startManager("again.log");
  ASSERT_TRUE(launcher_ && launcher_->port() != 0);
}

TEST_F(SingleInstance, APackagedLauncherOfTheOpenChainSendsTheUserToTheManager) {
  ChainDirectory packaged;
  const std::string ticker = packaged.manifest().ticker;
  publishCatalog({packChain(ticker).chain}, 1);
  launcher_ = startManager();
  ASSERT_TRUE(launcher_ && launcher_->port() != 0);
  ASSERT_TRUE(launcher_->waitForStatus([](const auto& status) { return !busy(status); }, 20s));
  EXPECT_EQ(launcher_->post("/api/chain/open", R"({"ticker":")" + ticker + "\"}").status, 202);
  ASSERT_TRUE(launcher_->waitForStatus([](const auto& status) { return activeState(status) == "Node ready"; }, 60s));

  // The packaged launcher's data directory is the manager's one for this chain, as by default.
  ::setenv("LANVEX_DATA_DIR", managedChainDataDirectory(root(), ticker).c_str(), 1);
  const std::string log = secondStart(packaged.launcher());
  ::unsetenv("LANVEX_DATA_DIR");
  EXPECT_NE(log.find("Lanvex is already running: " + addressOf(*launcher_) + "\n"), std::string::npos) << log;
  EXPECT_EQ(packaged.runningPrograms().size(), 0u);
  EXPECT_EQ(activeState(launcher_->status()), "Node ready");

  // Leaving the chain: while its node still runs (held by a node that ignores the request to
  // stop), its folder stays claimed but names the manager no more.
  const auto dataDir = managedChainDataDirectory(root(), ticker);
  ASSERT_TRUE(std::filesystem::exists(dataDir / dashboardAddressFileName));
  testing::writeFile(faultFile(), "LANVEX_SIM_NODE_IGNORE_STOP=1\n");
  EXPECT_EQ(launcher_->post("/api/chain/back").status, 202);
  ASSERT_TRUE(eventually([&] { return occurrences(dataDir / "node.log", "ignoring the stop request") > 0; }, 60s));
  EXPECT_FALSE(std::filesystem::exists(dataDir / dashboardAddressFileName));
  EXPECT_FALSE(std::filesystem::exists(dataDir / dashboardPageFileName));
  const Result<std::optional<FileLock>> lock = FileLock::tryAcquire(dataDir / folderLockFileName);
  ASSERT_TRUE(lock) << lock.error().message;
  EXPECT_FALSE(*lock) << "the folder was let go while its node ran";
}

TEST_F(SingleInstance, WhatAKilledRunLeftIsRemovedAtTheNextStart) {
  const PackedChain chain = packChain("LVA");
  publishCatalog({chain.chain}, 1);
  const auto versions = root() / "chains" / "LVA" / "versions";
  std::filesystem::create_directories(versions / ".install-9c1d" / "bin");
  testing::writeFile(versions / ".download-3f2a", std::string(1 << 20, 'x'));
  testing::writeFile(versions / ".install-9c1d" / "bin" / "noded", "x");
  testing::writeFile(root() / ".lanvex-77aa", "{");
  ASSERT_EQ(temporaries().size(), 3u);

  launcher_ = startManager();
  ASSERT_TRUE(launcher_ && launcher_->port() != 0);
  EXPECT_TRUE(temporaries().empty());
  const std::string log = launcher_->log();
  EXPECT_NE(log.find("removed leftover " + (versions / ".download-3f2a").string()), std::string::npos) << log;
}

}  // namespace
}  // namespace lanvex::e2e
