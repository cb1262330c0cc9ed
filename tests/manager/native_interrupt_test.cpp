// The native commands ended by a signal while they download, as Ctrl-C or a closed terminal does:
// the download is cancelled, its temporary file removed, and the command says so.
#include <signal.h>

#include <gtest/gtest.h>

#include "manager/manager_fixture.h"

namespace lanvex::e2e {
namespace {

using namespace std::chrono_literals;

class NativeInstallInterrupted : public ManagerTest, public ::testing::WithParamInterface<int> {};

TEST_P(NativeInstallInterrupted, LeavesNoTemporaryAndSaysSo) {
  const PackedChain chain = packChain("LVA", "v1", slowRoute(16 * 1024, 50ms));
  publishCatalog({chain.chain}, 1);

  const auto run = LauncherRun::launch(LANVEX_TEST_LAUNCHER, work() / "install.log", {"--native-install", "LVA"});
  ASSERT_TRUE(run);
  ASSERT_TRUE(eventually([&] { return !temporaries().empty(); }, 20s)) << run->log();
  std::this_thread::sleep_for(300ms);
  run->signal(GetParam());
  const auto exit = run->waitForExit(10s);
  ASSERT_TRUE(exit) << "the signal did not end the download";
  EXPECT_FALSE(exit->signaled) << exit->text();
  EXPECT_EQ(exit->code, 1);
  EXPECT_TRUE(run->log().ends_with("\ninterrupted\n")) << run->log();
  EXPECT_TRUE(temporaries().empty());
  EXPECT_FALSE(std::filesystem::exists(root() / "chains" / "LVA" / "versions" / chain.chain.packages.at("linux-amd64").sha256));
}

INSTANTIATE_TEST_SUITE_P(Signals, NativeInstallInterrupted, ::testing::Values(SIGINT, SIGTERM, SIGHUP));

// The cut-short download would leave the verified offline copy to answer with, as if the
// publisher could not be reached; the command was interrupted all the same.
TEST_F(ManagerTest, AnInterruptedCatalogueCommandIsNoSuccessAlsoWithAnOfflineCopy) {
  publishCatalog({}, 1);
  const auto first = LauncherRun::launch(LANVEX_TEST_LAUNCHER, work() / "first.log", {"--native-catalog"});
  ASSERT_TRUE(first);
  const auto cached = first->waitForExit(20s);
  ASSERT_TRUE(cached && cached->succeeded()) << first->log();

  publishCatalog({}, 2, slowRoute(16, 200ms));
  const std::size_t asked = publisher_->requests().size();
  const auto run = LauncherRun::launch(LANVEX_TEST_LAUNCHER, work() / "catalog.log", {"--native-catalog"});
  ASSERT_TRUE(run);
  ASSERT_TRUE(eventually([&] { return publisher_->requests().size() > asked; }, 20s)) << run->log();
  run->signal(SIGINT);
  const auto exit = run->waitForExit(10s);
  ASSERT_TRUE(exit) << "the signal did not end the download";
  EXPECT_FALSE(exit->signaled) << exit->text();
  EXPECT_EQ(exit->code, 1);
  EXPECT_TRUE(run->log().ends_with("\ninterrupted\n")) << run->log();
}

}  // namespace
}  // namespace lanvex::e2e
