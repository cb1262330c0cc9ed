// FIFOs where the manager expects small files, through the real launcher: the catalogue cache and
// an installed version's marker. A FIFO is never opened for reading in a way that waits for a
// writer, so the status answers at once and the stop ends the engines.
#include <gtest/gtest.h>

#include "install/chain_installation.h"
#include "manager/manager_fixture.h"
#include "support/fifo.h"

namespace lanvex::e2e {
namespace {

using namespace std::chrono_literals;

class OddFiles : public ManagerTest {};

TEST_F(OddFiles, AFifoAtTheCacheOrTheMarkerHangsNothing) {
  const PackedChain lva = packChain("LVA");
  publishCatalog({lva.chain}, 1);
  std::filesystem::create_directories(root());
  testing::makeFifo(root() / "catalog.json");
  launcher_ = startManager("first.log");
  ASSERT_TRUE(launcher_ && launcher_->port() != 0);
  ASSERT_TRUE(launcher_->waitForStatus([](const auto& status) { return !busy(status); }, 20s)) << launcher_->log();
  EXPECT_EQ(textMember(launcher_->status(), "catalogSource"), "live");

  EXPECT_EQ(launcher_->post("/api/chain/open", R"({"ticker":"LVA"})").status, 202);
  ASSERT_TRUE(launcher_->waitForStatus([](const auto& status) { return activeState(status) == "Node ready"; }, 60s));
  const auto marker = chainVersionsDirectory(root(), "LVA") / lva.chain.packages.at("linux-amd64").sha256 / "installed.json";
  std::filesystem::remove(marker);
  testing::makeFifo(marker);

  const auto status = launcher_->status();
  ASSERT_FALSE(status.empty()) << "the status waited on the FIFO";
  EXPECT_FALSE(chainEntry(status, "LVA").empty());
  EXPECT_EQ(launcher_->post("/api/shutdown").status, 200);
  const auto exit = launcher_->waitForExit(20s);
  ASSERT_TRUE(exit) << "the stop waited on the FIFO";
  EXPECT_TRUE(exit->succeeded()) << exit->text();
  EXPECT_TRUE(runningProgramsUnder(root()).empty());
}

}  // namespace
}  // namespace lanvex::e2e
