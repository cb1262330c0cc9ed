#include "engine/node_state.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/wallet_seed.h"

namespace lanvex::sim {
namespace {

std::uint64_t arrivedBy(const auto& arrivals, double seconds) {
  return static_cast<std::uint64_t>(
      std::count_if(std::begin(arrivals), std::end(arrivals), [seconds](double at) { return at <= seconds; }));
}

std::string shortAddress(std::string_view address) { return std::string(address.substr(0, 12)) + "..."; }

}  // namespace

NodeState::NodeState(NodeLedger ledger)
    : startHeight_(ledger.height),
      initialNetworkHeight_(ledger.height == 0 ? freshNetworkHeight : ledger.height + restartBacklog),
      height_(ledger.height),
      networkHeight_(initialNetworkHeight_),
      minedBlocks_(std::move(ledger.minedBlocks)) {}

std::uint64_t NodeState::networkHeightAt(double seconds) const {
  return initialNetworkHeight_ + static_cast<std::uint64_t>(std::floor(seconds / networkBlockSeconds)) + minedThisRun_;
}

NodeState::Progress NodeState::advanceTo(double seconds) {
  Progress progress;
  if (seconds <= now_) return progress;

  const std::uint64_t outgoing = arrivedBy(outgoingPeerArrivals, seconds);
  const std::uint64_t incoming = arrivedBy(incomingPeerArrivals, seconds);
  if (outgoing + incoming != outgoingPeers_ + incomingPeers_) {
    progress.events.push_back("peers connected: " + std::to_string(outgoing) + " outgoing, " +
                              std::to_string(incoming) + " incoming");
  }
  outgoingPeers_ = outgoing;
  incomingPeers_ = incoming;
  if (!firstPeerAt_ && outgoing > 0) {
    firstPeerAt_ = outgoingPeerArrivals[0];
    progress.events.push_back("synchronizing from height " + std::to_string(height_) + " to " +
                              std::to_string(networkHeightAt(seconds)));
  }

  if (!synchronized_ && firstPeerAt_) {
    const double fetched = std::floor((seconds - *firstPeerAt_) * syncBlocksPerSecond);
    height_ = std::min(networkHeightAt(seconds), startHeight_ + static_cast<std::uint64_t>(fetched));
    if (height_ >= networkHeightAt(seconds)) {
      synchronized_ = true;
      progress.events.push_back("synchronized with the network at height " + std::to_string(height_));
    }
  } else if (synchronized_) {
    if (mining_) {
      pendingHashes_ += static_cast<double>(threads_) * hashesPerThreadSecond * (seconds - now_);
      while (pendingHashes_ >= static_cast<double>(difficulty())) {
        pendingHashes_ -= static_cast<double>(difficulty());
        ++minedThisRun_;
        const std::uint64_t found = networkHeightAt(seconds);
        minedBlocks_[minerAddress_].push_back(found);
        progress.events.push_back("found block " + std::to_string(found) + " paying " + shortAddress(minerAddress_));
        progress.minedBlock = true;
      }
    }
    height_ = networkHeightAt(seconds);
  }
  networkHeight_ = networkHeightAt(seconds);
  now_ = seconds;
  return progress;
}

std::uint64_t NodeState::difficulty() const {
  const auto average = static_cast<std::uint64_t>(hashesPerBlock);
  return average - average / 10 + (networkHeight_ % 21) * (average / 100);
}

NodeInfo NodeState::info() const {
  NodeInfo info;
  info.height = height_;
  // Like a real node: the target is the height peers announced while it catches up, and 0 both
  // before any peer has announced one and once it is synchronised.
  info.targetHeight = firstPeerAt_ && !synchronized_ ? networkHeight_ : 0;
  info.incomingPeers = incomingPeers_;
  info.outgoingPeers = outgoingPeers_;
  info.synchronized = synchronized_;
  return info;
}

MiningStatus NodeState::miningStatus() const {
  MiningStatus status;
  status.active = mining_;
  status.threads = mining_ ? threads_ : 0;
  status.speed = mining_ ? static_cast<double>(threads_) * hashesPerThreadSecond : 0;
  status.address = mining_ ? minerAddress_ : std::string();
  return status;
}

Status NodeState::startMining(std::string_view address, std::uint64_t threads, unsigned processorCount) {
  // Checked in the order a real node checks them.
  if (!synchronized_) return Error{"BUSY"};
  if (!isSimulatedAddress(address)) return Error{"Failed, wrong address"};
  if (threads > processorCount) return Error{"Failed, too many threads relative to CPU cores."};
  if (threads == 0) return Error{"Failed, mining not started"};
  if (mining_) return Error{"Already mining"};
  mining_ = true;
  threads_ = threads;
  minerAddress_ = address;
  return {};
}

Status NodeState::stopMining() {
  if (!mining_) return Error{"Mining never started"};
  mining_ = false;
  pendingHashes_ = 0;
  return {};
}

AddressBalance NodeState::balanceOf(std::string_view address) const {
  AddressBalance balance;
  const auto found = minedBlocks_.find(address);
  if (found == minedBlocks_.end()) return balance;
  for (const std::uint64_t block : found->second) {
    balance.balance += blockReward;
    if (block + unlockDepth <= height_) balance.unlocked += blockReward;
  }
  return balance;
}

NodeLedger NodeState::ledger() const { return NodeLedger{height_, minedBlocks_}; }

}  // namespace lanvex::sim
