#include "support/file_helpers.h"
#include "engine/node_state.h"

#include <filesystem>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "engine/node_ledger.h"
#include "engine/sim_address.h"
#include "engine/wallet_view.h"

namespace lanvex::sim {
namespace {

const std::string minerAddress = primaryAddress(WalletSeed{1, 2, 3});

// What a wallet whose primary address is `address` makes of the node's chain.
WalletView walletOf(const NodeState& node, const std::string& address) {
  return viewWallet({{address, 0}}, node.info().height, node.transactionsFor({address}));
}
constexpr unsigned processors = 8;

// A node that has caught up with the network, `seconds` into its run.
NodeState synchronizedNode(double& seconds) {
  NodeState node({});
  seconds = 40;
  node.advanceTo(seconds);
  EXPECT_TRUE(node.info().synchronized);
  return node;
}

TEST(NodeState, PeersArriveAndTheHeightClimbsToTheNetworksUntilSynchronized) {
  NodeState node({});
  EXPECT_EQ(node.info().outgoingPeers, 0u);
  EXPECT_FALSE(node.info().synchronized);

  node.advanceTo(1.0);
  EXPECT_EQ(node.info().outgoingPeers, 0u);
  EXPECT_EQ(node.info().height, 0u);
  EXPECT_EQ(node.info().targetHeight, 0u) << "no peer has told the node of a higher chain yet";

  std::uint64_t lastHeight = 0;
  bool sawSyncing = false;
  for (double seconds = 1.5; seconds <= 40; seconds += 0.5) {
    node.advanceTo(seconds);
    const NodeInfo info = node.info();
    EXPECT_GE(info.outgoingPeers, 1u);
    EXPECT_GE(info.height, lastHeight);
    if (info.synchronized) {
      EXPECT_EQ(info.targetHeight, 0u) << "a synchronised node reports no target, as a real one does";
    } else {
      EXPECT_GT(info.targetHeight, info.height);
    }
    sawSyncing = sawSyncing || (!info.synchronized && info.height > 0);
    lastHeight = info.height;
  }
  EXPECT_TRUE(sawSyncing);
  const NodeInfo info = node.info();
  EXPECT_TRUE(info.synchronized);
  EXPECT_EQ(info.height, NodeState::freshNetworkHeight);
  EXPECT_EQ(info.outgoingPeers, 8u);
  EXPECT_EQ(info.incomingPeers, 1u);

  node.advanceTo(130);
  EXPECT_EQ(node.info().height, NodeState::freshNetworkHeight + 2) << "a network block every 60 s";
}

TEST(NodeState, RefusesMiningWithTheStatusTextsOfARealNode) {
  NodeState node({});
  node.advanceTo(3);
  EXPECT_EQ(node.startMining(minerAddress, 1, processors).error().message, "BUSY");

  double seconds = 0;
  NodeState synced = synchronizedNode(seconds);
  EXPECT_EQ(synced.stopMining().error().message, "Mining never started");
  const struct {
    std::string address;
    std::uint64_t threads;
    const char* status;
  } cases[] = {
      {"", 1, "Failed, wrong address"},
      {minerAddress.substr(1), 1, "Failed, wrong address"},
      {minerAddress.substr(1), processors + 1, "Failed, wrong address"},
      {minerAddress, processors + 1, "Failed, too many threads relative to CPU cores."},
      {minerAddress, 0, "Failed, mining not started"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address + " " + std::to_string(c.threads));
    const Status started = synced.startMining(c.address, c.threads, processors);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message, c.status);
  }
  EXPECT_FALSE(synced.miningStatus().active);

  ASSERT_TRUE(synced.startMining(minerAddress, processors, processors));
  EXPECT_EQ(synced.startMining(minerAddress, 1, processors).error().message, "Already mining");
  EXPECT_EQ(synced.miningStatus().threads, processors) << "a refused start changes nothing";
  ASSERT_TRUE(synced.stopMining());
  EXPECT_EQ(synced.stopMining().error().message, "Mining never started");
}

TEST(NodeState, MiningFollowsTheThreadCountAndPaysTheMinerWithALockedPeriod) {
  double seconds = 0;
  NodeState node = synchronizedNode(seconds);
  ASSERT_TRUE(node.startMining(minerAddress, 2, processors));
  EXPECT_TRUE(node.miningStatus().active);
  EXPECT_EQ(node.miningStatus().speed, 2 * NodeState::hashesPerThreadSecond);
  EXPECT_EQ(node.miningStatus().address, minerAddress);

  // Each block takes its difficulty in hashes, which two threads do in about 15 s; each found
  // block lifts the height by one.
  const auto blockTime = [&node](std::uint64_t threads) {
    return static_cast<double>(node.difficulty()) / (static_cast<double>(threads) * NodeState::hashesPerThreadSecond) + 1e-6;
  };
  const std::uint64_t before = node.info().height;
  EXPECT_FALSE(node.advanceTo(seconds += blockTime(2) - 0.01).minedBlock);
  const NodeState::Progress progress = node.advanceTo(seconds += 0.01);
  EXPECT_TRUE(progress.minedBlock);
  EXPECT_EQ(node.info().height, before + 1);
  EXPECT_EQ(walletOf(node, minerAddress).balance(), NodeState::blockReward);
  EXPECT_EQ(walletOf(node, minerAddress).unlockedBalance(), 0u);

  ASSERT_TRUE(node.stopMining());
  ASSERT_TRUE(node.startMining(minerAddress, 4, processors));
  EXPECT_EQ(node.miningStatus().speed, 4 * NodeState::hashesPerThreadSecond);
  // The first reward unlocks 60 blocks after its own: with the network's blocks and its own.
  std::uint64_t found = 1;
  while (node.info().height < before + minedUnlockWindow) found += node.advanceTo(seconds += blockTime(4)).minedBlock;
  const WalletView paid = walletOf(node, minerAddress);
  EXPECT_EQ(paid.balance(), found * NodeState::blockReward);
  EXPECT_EQ(paid.unlockedBalance(), NodeState::blockReward) << "only the first block is deep enough";
  EXPECT_EQ(paid.blocksToUnlock(), minedUnlockWindow - 1) << "the newest reward waits 59 more blocks";
  EXPECT_EQ(walletOf(node, primaryAddress(WalletSeed{9})).balance(), 0u);

  ASSERT_TRUE(node.stopMining());
  EXPECT_FALSE(node.miningStatus().active);
  EXPECT_EQ(node.miningStatus().speed, 0);
  EXPECT_FALSE(node.advanceTo(seconds += 300, ChainPace{.blockSeconds = 1}).minedBlock);
  EXPECT_EQ(walletOf(node, minerAddress).balance(), paid.balance());
  EXPECT_EQ(walletOf(node, minerAddress).unlockedBalance(), paid.balance()) << "later network blocks bury them all";
}

TEST(NodeState, TheDifficultyMovesWithTheChainAroundItsAverage) {
  double seconds = 0;
  NodeState node = synchronizedNode(seconds);
  std::set<std::uint64_t> seen;
  for (int minute = 0; minute < 30; ++minute) {
    node.advanceTo(seconds += NodeState::networkBlockSeconds);
    EXPECT_GE(node.difficulty(), 0.9 * NodeState::hashesPerBlock);
    EXPECT_LE(node.difficulty(), 1.1 * NodeState::hashesPerBlock);
    seen.insert(node.difficulty());
  }
  EXPECT_GT(seen.size(), 10u);
}

TEST(NodeState, TheDatabaseFollowsTheHeightAndAPrunedCopyKeepsAThird) {
  double seconds = 0;
  NodeState node = synchronizedNode(seconds);
  const std::uint64_t height = node.info().height;
  EXPECT_FALSE(node.info().pruned);
  EXPECT_EQ(node.databaseSize(), height * NodeState::fullBytesPerBlock);
  EXPECT_GE(node.databaseSize(), 2u << 20) << "a synchronised test chain makes a few MiB";
  EXPECT_LE(node.databaseSize(), 8u << 20) << "and no more: the tests run many nodes at once";
  node.advanceTo(seconds += 10 * NodeState::networkBlockSeconds);
  EXPECT_EQ(node.databaseSize(), (height + 10) * NodeState::fullBytesPerBlock);

  EXPECT_TRUE(node.prune());
  EXPECT_TRUE(node.info().pruned);
  EXPECT_EQ(node.databaseSize() * 3, (height + 10) * NodeState::fullBytesPerBlock);
  EXPECT_FALSE(node.prune()) << "pruned already";
  node.advanceTo(seconds += 3 * NodeState::networkBlockSeconds);
  EXPECT_EQ(node.databaseSize(), (height + 13) * NodeState::prunedBytesPerBlock) << "new blocks add a third as much";

  NodeState restarted(node.ledger());
  EXPECT_TRUE(restarted.info().pruned) << "a pruned copy stays pruned without being asked again";
  EXPECT_EQ(restarted.databaseSize(), node.databaseSize());
}

TEST(NodeState, ARestartedNodeResumesFromItsLedgerFile) {
  const std::filesystem::path directory = std::filesystem::path(::testing::TempDir()) / "node-ledger-test";
  std::filesystem::remove_all(directory);
  std::filesystem::create_directories(directory);
  ASSERT_TRUE(loadNodeLedger(directory)) << "no file yet: a fresh ledger";
  EXPECT_EQ(loadNodeLedger(directory)->height, 0u);

  double seconds = 0;
  NodeState node = synchronizedNode(seconds);
  ASSERT_TRUE(node.startMining(minerAddress, 4, processors));
  node.advanceTo(seconds + 60);
  ASSERT_TRUE(saveNodeLedger(directory, node.ledger()));
  if (testing::permissionBitsApply) {
    EXPECT_EQ(testing::modeOf(directory / "sim-node.json"), 0600u);
  }

  Result<NodeLedger> ledger = loadNodeLedger(directory);
  ASSERT_TRUE(ledger) << ledger.error().message;
  NodeState restarted(std::move(*ledger));
  EXPECT_EQ(restarted.info().height, node.info().height);
  EXPECT_EQ(walletOf(restarted, minerAddress).balance(), walletOf(node, minerAddress).balance());
  restarted.advanceTo(5);
  EXPECT_TRUE(restarted.info().synchronized) << "a short backlog is fetched at once";
  EXPECT_EQ(restarted.info().height, node.info().height + NodeState::restartBacklog);
  EXPECT_FALSE(restarted.info().pruned);

  restarted.prune();
  ASSERT_TRUE(saveNodeLedger(directory, restarted.ledger()));
  EXPECT_TRUE(loadNodeLedger(directory)->pruned);
  std::ofstream(directory / "sim-node.json") << R"({"height":5,"transactions":[]})";
  EXPECT_FALSE(loadNodeLedger(directory)->pruned) << "a ledger from before pruning holds a full copy";

  for (const char* text : {R"({"height":"high","transactions":[]})", R"({"height":5,"pruned":"yes"})"}) {
    SCOPED_TRACE(text);
    std::ofstream(directory / "sim-node.json") << text;
    const Result<NodeLedger> damaged = loadNodeLedger(directory);
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error().message, (directory / "sim-node.json").string() + " is damaged");
  }
  std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace lanvex::sim
