// Two installs of one chain at once through the real launcher's native command: the second waits
// for the first and then uses the version it installed, instead of racing its rename.
#include <algorithm>

#include <gtest/gtest.h>

#include "manager/manager_fixture.h"

namespace lanvex::e2e {
namespace {

using namespace std::chrono_literals;

class InstallTurns : public ManagerTest {};

TEST_F(InstallTurns, TheSecondInstallUsesTheFirstOnesVersion) {
  const PackedChain chain = packChain("LVA", "v1", slowRoute(32 * 1024, 50ms));
  publishCatalog({chain.chain}, 1);

  const auto first = LauncherRun::launch(LANVEX_TEST_LAUNCHER, work() / "first.log", {"--native-install", "LVA"});
  const auto second = LauncherRun::launch(LANVEX_TEST_LAUNCHER, work() / "second.log", {"--native-install", "LVA"});
  ASSERT_TRUE(first && second);
  const auto firstExit = first->waitForExit(60s);
  const auto secondExit = second->waitForExit(60s);
  ASSERT_TRUE(firstExit && secondExit);
  EXPECT_TRUE(firstExit->succeeded()) << first->log();
  EXPECT_TRUE(secondExit->succeeded()) << second->log();
  const std::string versionDir = (root() / "chains" / "LVA" / "versions" / chain.chain.packages.at("linux-amd64").sha256).string();
  EXPECT_NE(first->log().find("\"binDir\":\"" + versionDir + "/bin\""), std::string::npos) << first->log();
  EXPECT_NE(second->log().find("\"binDir\":\"" + versionDir + "/bin\""), std::string::npos) << second->log();
  EXPECT_TRUE(temporaries().empty());
  // One download: the second install found the version whole after its wait.
  const std::string packageTarget = chain.chain.packages.at("linux-amd64").url.substr(publisher_->url("").size());
  const auto requests = publisher_->requests();
  EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [&](const auto& request) { return request.target == packageTarget; }), 1);
}

}  // namespace
}  // namespace lanvex::e2e
