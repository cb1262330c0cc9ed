// Another user of the computer who could write to a chain's data folder before the launcher made
// it owner-only: what they left there is never trusted. Needs root, to be that other user.
#include <sys/stat.h>
#include <unistd.h>

#include "e2e/chain_fixture.h"
#include "platform/process.h"

namespace lanvex::e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* stranger = "64123";  // no user of this machine

class StrangersEntriesTest : public ChainTest {
 protected:
  void TearDown() override {
    if (holder_) {
      holder_->kill();
      (void)holder_->wait();
    }
    ChainTest::TearDown();
  }
  std::optional<ChildProcess> holder_;
};

TEST_F(StrangersEntriesTest, AnotherUsersLockAndAddressSendNobodyToTheirServer) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can act as another user here";
  const auto data = chain_->dataDir();
  std::filesystem::create_directory(data);
  ASSERT_EQ(::chmod(data.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(chain_->root().c_str(), 0711), 0);
  // The other user plants a lock file anyone may open, holds it, and names a server of theirs.
  const auto ready = data / "held";
  auto holder = ChildProcess::start(
      "/usr/bin/setpriv",
      {"--reuid", stranger, "--regid", stranger, "--clear-groups", "/bin/sh", "-c",
       // One process from start to end, holding the lock on its descriptor 9, so the test ends it by its id.
       "umask 0; cd '" + data.string() + "' && exec 9> lanvex.lock && /usr/bin/flock 9 && "
       "echo 'http://127.0.0.1:47999/?token=" + std::string(64, 'f') + "' > dashboard-address && "
       ": > '" + ready.string() + "' && exec sleep 600"},
      chain_->root() / "holder.log");
  ASSERT_TRUE(holder) << holder.error().message;
  holder_ = std::move(*holder);
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(ready); }, 20s)) << fileText(chain_->root() / "holder.log");

  const auto launcher = LauncherRun::launch(*chain_, chain_->root() / "launcher.log");
  ASSERT_TRUE(launcher);
  const auto exit = launcher->waitForExit(30s);
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->text(), "exit status 1");
  // Whichever of the two it looks at first.
  EXPECT_NE(launcher->log().find("another user's file is in the data folder: " + data.string() + "/"), std::string::npos)
      << launcher->log();
  EXPECT_EQ(launcher->log().find("already running"), std::string::npos);
  EXPECT_EQ(::access((data / "dashboard-address").c_str(), F_OK), 0) << "the other user's file is left as it was";
}

}  // namespace
}  // namespace lanvex::e2e
