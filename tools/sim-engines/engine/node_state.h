// The simulated node's world, driven by simulated time: peers that arrive one by one, a height
// that climbs to the network's height once the first peer is there, and a miner whose speed
// follows its thread count and whose found blocks pay the miner's address. Not thread-safe: the
// node engine guards it with one lock.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace lanvex::sim {

// What the node keeps across runs in its data directory.
struct NodeLedger {
  std::uint64_t height = 0;
  // For each miner address, the heights of the blocks it found, in ascending order.
  std::map<std::string, std::vector<std::uint64_t>, std::less<>> minedBlocks;
};

struct NodeInfo {
  std::uint64_t height = 0;
  std::uint64_t targetHeight = 0;
  std::uint64_t incomingPeers = 0;
  std::uint64_t outgoingPeers = 0;
  bool synchronized = false;
};

struct MiningStatus {
  bool active = false;
  double speed = 0;  // hashes per second
  std::uint64_t threads = 0;
  std::string address;
};

// An address's mined rewards in atomic units.
struct AddressBalance {
  std::uint64_t balance = 0;
  std::uint64_t unlocked = 0;  // rewards of blocks at least `unlockDepth` deep
};

class NodeState {
 public:
  static constexpr double hashesPerThreadSecond = 60;
  static constexpr double hashesPerBlock = 1800;  // on average: one thread finds a block every 30 s
  static constexpr std::uint64_t blockReward = 2'000'000'000'000;
  static constexpr std::uint64_t unlockDepth = 4;
  static constexpr std::uint64_t freshNetworkHeight = 150'000;  // what a node with no data syncs to
  static constexpr std::uint64_t restartBacklog = 40;           // blocks a restarted node is behind
  static constexpr double syncBlocksPerSecond = 5'000;          // a fresh node syncs in 30 s
  static constexpr double networkBlockSeconds = 60;
  // When the outgoing and incoming peers connect, in simulated seconds.
  static constexpr double outgoingPeerArrivals[] = {1.5, 3, 5, 8, 12, 17, 23, 30};
  static constexpr double incomingPeerArrivals[] = {20, 45};

  // A node at simulated second 0 that resumes from `ledger`.
  explicit NodeState(NodeLedger ledger);

  // Moves the world on to simulated second `seconds` (earlier times change nothing) and answers
  // what happened that is worth a log line; `minedBlock` tells that the ledger gained a block.
  struct Progress {
    std::vector<std::string> events;
    bool minedBlock = false;
  };
  Progress advanceTo(double seconds);

  NodeInfo info() const;
  // The hashes the next block takes: like a real chain's difficulty it moves from block to
  // block, here within a tenth of `hashesPerBlock` around it.
  std::uint64_t difficulty() const;
  MiningStatus miningStatus() const;

  // Starts mining to `address` with `threads` threads on a computer with `processorCount`
  // processors. A refusal's message is the status text a node of this family answers with:
  // "BUSY" until synchronised, "Failed, wrong address", "Failed, too many threads relative to
  // CPU cores.", "Failed, mining not started" for no threads at all, "Already mining".
  Status startMining(std::string_view address, std::uint64_t threads, unsigned processorCount);
  // Stops mining; refused with "Mining never started" when the node is not mining.
  Status stopMining();

  AddressBalance balanceOf(std::string_view address) const;
  NodeLedger ledger() const;

 private:
  std::uint64_t networkHeightAt(double seconds) const;

  double now_ = 0;
  std::uint64_t startHeight_;
  std::uint64_t initialNetworkHeight_;
  std::uint64_t height_;
  std::uint64_t networkHeight_;
  std::uint64_t minedThisRun_ = 0;
  std::uint64_t outgoingPeers_ = 0;
  std::uint64_t incomingPeers_ = 0;
  std::optional<double> firstPeerAt_;
  bool synchronized_ = false;
  bool mining_ = false;
  std::uint64_t threads_ = 0;
  std::string minerAddress_;
  double pendingHashes_ = 0;
  std::map<std::string, std::vector<std::uint64_t>, std::less<>> minedBlocks_;
};

}  // namespace lanvex::sim
