#include "engine/node_state.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>

#include "engine/sim_address.h"
#include "engine/wallet_seed.h"
#include "util/text.h"

namespace lanvex::sim {
namespace {

std::uint64_t arrivedBy(const auto& arrivals, double seconds) {
  return static_cast<std::uint64_t>(
      std::count_if(std::begin(arrivals), std::end(arrivals), [seconds](double at) { return at <= seconds; }));
}

std::string shortAddress(std::string_view address) { return std::string(address.substr(0, 12)) + "..."; }

std::uint64_t unixNow() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

std::string coinbaseHash(std::uint64_t height) {
  const auto digest = sha256("lanvex-sim-coinbase:" + std::to_string(height));
  return hexLower(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

}  // namespace

NodeState::NodeState(NodeLedger ledger)
    : startHeight_(ledger.height),
      initialNetworkHeight_(ledger.height == 0 ? freshNetworkHeight : ledger.height + restartBacklog),
      height_(ledger.height),
      networkHeight_(initialNetworkHeight_),
      pruned_(ledger.pruned) {
  for (ChainTransaction& transaction : ledger.transactions) record(std::move(transaction));
}

std::uint64_t NodeState::networkHeight() const { return initialNetworkHeight_ + networkBlocks_ + minedThisRun_; }

void NodeState::record(ChainTransaction transaction) {
  const std::size_t position = transactions_.size();
  for (std::size_t index = 0; index < transaction.outputs.size(); ++index) {
    outputs_[outputId(transaction.hash, index)] = OutputPlace{position, index};
  }
  spent_.insert(transaction.inputs.begin(), transaction.inputs.end());
  hashes_.insert(transaction.hash);
  transactions_.push_back(std::move(transaction));
}

bool NodeState::includePool(std::uint64_t height) {
  const std::uint64_t now = unixNow();
  bool included = false;
  for (ChainTransaction& transaction : transactions_) {
    if (transaction.height) continue;
    transaction.height = height;
    transaction.timestamp = now;
    included = true;
  }
  return included;
}

NodeState::Progress NodeState::advanceTo(double seconds, const ChainPace& pace) {
  Progress progress;
  if (seconds <= now_) return progress;
  const std::uint64_t heightBefore = height_;
  blockProgress_ += seconds - now_;
  if (blockProgress_ >= pace.blockSeconds) {
    const double blocks = std::floor(blockProgress_ / pace.blockSeconds);
    networkBlocks_ += static_cast<std::uint64_t>(blocks);
    blockProgress_ -= blocks * pace.blockSeconds;
  }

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
                              std::to_string(networkHeight()));
  }

  if (!synchronized_ && firstPeerAt_) {
    const double fetched = std::floor((seconds - *firstPeerAt_) * syncBlocksPerSecond);
    height_ = std::min(networkHeight(), startHeight_ + static_cast<std::uint64_t>(fetched));
    if (height_ >= networkHeight()) {
      synchronized_ = true;
      progress.events.push_back("synchronized with the network at height " + std::to_string(height_));
    }
  } else if (synchronized_) {
    if (mining_) {
      pendingHashes_ += static_cast<double>(threads_) * hashesPerThreadSecond * (seconds - now_);
      while (pendingHashes_ >= static_cast<double>(difficulty())) {
        pendingHashes_ -= static_cast<double>(difficulty());
        // The new block's height is the chain's height before it, as block heights count from 0.
        const std::uint64_t found = networkHeight();
        ++minedThisRun_;
        ChainTransaction reward;
        reward.hash = coinbaseHash(found);
        reward.coinbase = true;
        reward.outputs.push_back(TransactionOutput{minerAddress_, blockReward, "", false});
        reward.height = found;
        reward.timestamp = unixNow();
        reward.unlockTime = minedUnlockTime(found);
        record(std::move(reward));
        progress.events.push_back("found block " + std::to_string(found) + " paying " + shortAddress(minerAddress_));
        progress.minedBlock = true;
        progress.ledgerChanged = true;
      }
    }
    height_ = networkHeight();
    if (height_ > heightBefore && !pace.holdPool && includePool(heightBefore)) {
      progress.events.push_back("block " + std::to_string(heightBefore) + " includes the pool");
      progress.ledgerChanged = true;
    }
  }
  networkHeight_ = networkHeight();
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
  info.pruned = pruned_;
  info.poolSize = static_cast<std::uint64_t>(
      std::count_if(transactions_.begin(), transactions_.end(), [](const ChainTransaction& t) { return !t.height; }));
  return info;
}

std::uint64_t NodeState::databaseSize() const {
  return height_ * (pruned_ ? prunedBytesPerBlock : fullBytesPerBlock);
}

bool NodeState::prune() {
  if (pruned_) return false;
  pruned_ = true;
  return true;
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
  const std::optional<ParsedAddress> parsed = parseAddress(address);
  if (!parsed || parsed->kind == AddressKind::integrated) return Error{"Failed, wrong address"};
  if (parsed->kind == AddressKind::subaddress) return Error{"Mining to subaddress isn't supported yet"};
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

Status NodeState::submit(ChainTransaction transaction) {
  if (!synchronized_) return Error{"BUSY"};
  if (hashes_.contains(transaction.hash)) return {};
  std::unordered_set<std::string> inputs;
  std::uint64_t spends = 0;
  for (const std::string& input : transaction.inputs) {
    const auto place = outputs_.find(input);
    if (place == outputs_.end() || !inputs.insert(input).second) return Error{"invalid input"};
    if (spent_.contains(input)) return Error{"double spend"};
    const ChainTransaction& source = transactions_[place->second.transaction];
    if (blocksUntilSpendable(source, height_) > 0) return Error{"locked input"};
    spends += source.outputs[place->second.index].amount;
  }
  std::uint64_t pays = transaction.fee;
  for (const TransactionOutput& output : transaction.outputs) pays += output.amount;
  if (transaction.inputs.empty() || transaction.coinbase || pays != spends) return Error{"overspend"};
  transaction.height.reset();
  transaction.timestamp = unixNow();
  record(std::move(transaction));
  return {};
}

std::vector<ChainTransaction> NodeState::transactionsFor(const std::unordered_set<std::string>& addresses) const {
  std::vector<ChainTransaction> found;
  for (const ChainTransaction& transaction : transactions_) {
    const bool pays = std::any_of(transaction.outputs.begin(), transaction.outputs.end(),
                                  [&](const TransactionOutput& output) { return addresses.contains(output.address); });
    const bool spends = std::any_of(transaction.inputs.begin(), transaction.inputs.end(), [&](const std::string& input) {
      const OutputPlace& place = outputs_.at(input);
      return addresses.contains(transactions_[place.transaction].outputs[place.index].address);
    });
    if (pays || spends) found.push_back(transaction);
  }
  return found;
}

NodeLedger NodeState::ledger() const { return NodeLedger{height_, pruned_, transactions_}; }

}  // namespace lanvex::sim
