// Leaving the open chain through the real launcher: the status shows the library with the stop
// under way from the very next record, so the page never draws the chain being stopped again and
// sends it no more actions.
#include <gtest/gtest.h>

#include "manager/manager_fixture.h"
#include "manager/manager_state.h"

namespace lanvex::e2e {
namespace {

using namespace std::chrono_literals;

class LeavingAChain : public ManagerTest {};

TEST_F(LeavingAChain, TheNextStatusIsTheLibrary) {
  publishCatalog({packChain("LVA").chain, packChain("LVB").chain}, 1);
  launcher_ = startManager();
  ASSERT_TRUE(launcher_ && launcher_->port() != 0);
  ASSERT_TRUE(launcher_->waitForStatus([](const auto& status) { return !busy(status); }, 20s));
  const auto openUntilReady = [&](const std::string& ticker) {
    EXPECT_EQ(launcher_->post("/api/chain/open", R"({"ticker":")" + ticker + "\"}").status, 202);
    return launcher_->waitForStatus(
        [](const auto& status) { return !busy(status) && activeState(status) == "Node ready"; }, 60s);
  };
  ASSERT_TRUE(openUntilReady("LVA"));
  EXPECT_EQ(launcher_->post("/api/chain/back").status, 202);
  const auto leaving = launcher_->status();
  EXPECT_EQ(view(leaving), "library");
  EXPECT_FALSE(leaving.contains("active"));
  EXPECT_TRUE(busy(leaving));
  EXPECT_EQ(textMember(leaving, "action"), stoppingChainAction);
  ASSERT_TRUE(launcher_->waitForStatus([](const auto& status) { return !busy(status); }, 30s));

  // Opening another chain leaves the open one the same way.
  ASSERT_TRUE(openUntilReady("LVA"));
  EXPECT_EQ(launcher_->post("/api/chain/open", R"({"ticker":"LVB"})").status, 202);
  const auto switching = launcher_->status();
  EXPECT_EQ(view(switching), "library");
  EXPECT_FALSE(switching.contains("active"));
  EXPECT_TRUE(busy(switching));
}

}  // namespace
}  // namespace lanvex::e2e
