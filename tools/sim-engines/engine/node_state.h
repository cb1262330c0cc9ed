// The simulated node's world, driven by simulated time: peers that arrive one by one, a height
// that climbs to the network's height once the first peer is there, a miner whose speed follows
// its thread count and whose found blocks pay the miner's address, the chain's transactions (the
// pool, which the next block includes, and those in blocks), and the size its blockchain database
// has at its height, full or pruned. Not thread-safe: the node engine guards it with one lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unordered_map>
#include <unordered_set>

#include "engine/chain_transaction.h"
#include "util/result.h"

namespace lanvex::sim {

// What the node keeps across runs in its data directory.
struct NodeLedger {
  std::uint64_t height = 0;
  // Once pruned, a copy stays pruned: the real family's database keeps the fact too.
  bool pruned = false;
  // Mined rewards and transfers in the order the node learnt of them, the pool's among them.
  std::vector<ChainTransaction> transactions;
};

// How the network moves: a block every `blockSeconds` simulated seconds, and whether the pool
// waits (no block includes it) so that a test sees transactions pending.
struct ChainPace {
  double blockSeconds = 60;
  bool holdPool = false;
};

struct NodeInfo {
  std::uint64_t height = 0;
  std::uint64_t targetHeight = 0;
  std::uint64_t incomingPeers = 0;
  std::uint64_t outgoingPeers = 0;
  bool synchronized = false;
  bool pruned = false;
  std::uint64_t poolSize = 0;  // transactions waiting for a block
};

struct MiningStatus {
  bool active = false;
  double speed = 0;  // hashes per second
  std::uint64_t threads = 0;
  std::string address;
};

class NodeState {
 public:
  static constexpr double hashesPerThreadSecond = 60;
  static constexpr double hashesPerBlock = 1800;  // on average: one thread finds a block every 30 s
  static constexpr std::uint64_t blockReward = 2'000'000'000'000;
  static constexpr std::uint64_t freshNetworkHeight = 150'000;  // what a node with no data syncs to
  static constexpr std::uint64_t restartBacklog = 40;           // blocks a restarted node is behind
  static constexpr double syncBlocksPerSecond = 5'000;          // a fresh node syncs in 30 s
  static constexpr double networkBlockSeconds = ChainPace{}.blockSeconds;
  // What a block adds to the database: a fresh node's synchronised chain makes a few MiB, small
  // enough for the many nodes the tests run at once. A pruned copy keeps a third of it.
  static constexpr std::uint64_t fullBytesPerBlock = 24;
  static constexpr std::uint64_t prunedBytesPerBlock = fullBytesPerBlock / 3;
  // When the outgoing and incoming peers connect, in simulated seconds.
  static constexpr double outgoingPeerArrivals[] = {1.5, 3, 5, 8, 12, 17, 23, 30};
  static constexpr double incomingPeerArrivals[] = {20, 45};

  // A node at simulated second 0 that resumes from `ledger`.
  explicit NodeState(NodeLedger ledger);

  // Moves the world on to simulated second `seconds` (earlier times change nothing) at `pace`
  // and answers what happened that is worth a log line; `ledgerChanged` tells that the ledger
  // gained a block of its own or the pool went into a block.
  struct Progress {
    std::vector<std::string> events;
    bool minedBlock = false;
    bool ledgerChanged = false;
  };
  Progress advanceTo(double seconds, const ChainPace& pace = {});

  NodeInfo info() const;
  // The hashes the next block takes: like a real chain's difficulty it moves from block to
  // block, here within a tenth of `hashesPerBlock` around it.
  std::uint64_t difficulty() const;
  MiningStatus miningStatus() const;

  // The size in bytes the blockchain database has at the node's height.
  std::uint64_t databaseSize() const;
  // Prunes the copy; answers false when it was pruned already.
  bool prune();

  // Starts mining to `address` with `threads` threads on a computer with `processorCount`
  // processors. A refusal's message is the status text a node of this family answers with:
  // "BUSY" until synchronised, "Failed, wrong address", "Failed, too many threads relative to
  // CPU cores.", "Failed, mining not started" for no threads at all, "Already mining".
  Status startMining(std::string_view address, std::uint64_t threads, unsigned processorCount);
  // Stops mining; refused with "Mining never started" when the node is not mining.
  Status stopMining();

  // Takes `transaction` into the pool, as a node checks a relayed one: it
  // must spend existing, unlocked, unspent outputs and balance. The same transaction again is
  // accepted and changes nothing, as a real node does. A refusal's message is the reason a
  // node of this family gives: "BUSY" until synchronised, "double spend", "invalid input",
  // "locked input", "overspend".
  Status submit(ChainTransaction transaction);

  // The transactions that pay one of `addresses` or spend an output paying one, in the order of
  // the ledger.
  std::vector<ChainTransaction> transactionsFor(const std::unordered_set<std::string>& addresses) const;

  NodeLedger ledger() const;

 private:
  struct OutputPlace {
    std::size_t transaction;
    std::size_t index;
  };
  std::uint64_t networkHeight() const;
  void record(ChainTransaction transaction);
  // Puts the pool into the block at `height`; answers whether it held anything.
  bool includePool(std::uint64_t height);

  double now_ = 0;
  std::uint64_t startHeight_;
  std::uint64_t initialNetworkHeight_;
  std::uint64_t height_;
  std::uint64_t networkHeight_;
  std::uint64_t minedThisRun_ = 0;
  std::uint64_t networkBlocks_ = 0;  // network blocks since the start, apart from the ones mined here
  double blockProgress_ = 0;         // simulated seconds towards the next network block
  std::uint64_t outgoingPeers_ = 0;
  std::uint64_t incomingPeers_ = 0;
  std::optional<double> firstPeerAt_;
  bool synchronized_ = false;
  bool pruned_;
  bool mining_ = false;
  std::uint64_t threads_ = 0;
  std::string minerAddress_;
  double pendingHashes_ = 0;
  std::vector<ChainTransaction> transactions_;
  std::unordered_map<std::string, OutputPlace> outputs_;  // by output id
  std::unordered_set<std::string> spent_;                  // output ids spent in blocks or the pool
  std::unordered_set<std::string> hashes_;
};

}  // namespace lanvex::sim
