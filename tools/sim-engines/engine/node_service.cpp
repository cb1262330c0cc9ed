#include "engine/node_service.h"

#include <algorithm>
#include <unordered_set>
#include <thread>

#include <boost/json/array.hpp>
#include <boost/json/parse.hpp>

#include "engine/engine_log.h"
#include "engine/node_ledger.h"

namespace lanvex::sim {
namespace {

// The params of a node call: an empty body or null counts as no params.
std::optional<boost::json::object> paramsOf(std::string_view body) {
  if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) return boost::json::object();
  boost::system::error_code error;
  boost::json::value value = boost::json::parse(body, error);
  if (error) return std::nullopt;
  if (value.is_null()) return boost::json::object();
  if (!value.is_object()) return std::nullopt;
  return std::move(value.as_object());
}

ChainPace paceOf(const Faults& faults) {
  ChainPace pace;
  pace.holdPool = faults.holdPool;
  if (faults.blockSeconds) pace.blockSeconds = *faults.blockSeconds;
  return pace;
}

}  // namespace

NodeService::NodeService(const SimulatedClock& clock, NodeLedger ledger, std::filesystem::path dataDirectory)
    : clock_(clock), dataDirectory_(std::move(dataDirectory)), state_(std::move(ledger)), database_(dataDirectory_) {}

void NodeService::advance(const Faults& faults) {
  NodeState::Progress progress;
  {
    const std::lock_guard lock(mutex_);
    progress = state_.advanceTo(clock_.seconds(), paceOf(faults));
  }
  for (const std::string& event : progress.events) logLine(event);
  if (progress.ledgerChanged) {
    if (const Status saved = save(); !saved) logLine("cannot save the ledger: " + saved.error().message);
  }
}

Status NodeService::save() {
  const std::lock_guard saving(saveMutex_);
  NodeLedger ledger;
  {
    const std::lock_guard lock(mutex_);
    ledger = state_.ledger();
  }
  return saveNodeLedger(dataDirectory_, ledger);
}

Status NodeService::prune() {
  {
    const std::lock_guard lock(mutex_);
    if (!state_.prune()) return {};
  }
  logLine("pruning the blockchain in " + database_.path().string());
  if (Status saved = save(); !saved) return saved;
  if (Status written = writeDatabase(); !written) return written;
  logLine("blockchain pruned: the database holds " + std::to_string(database_.size()) + " bytes");
  return {};
}

Status NodeService::writeDatabase() {
  std::uint64_t size = 0;
  {
    const std::lock_guard lock(mutex_);
    size = state_.databaseSize();
  }
  return database_.resize(size);
}

RpcReply NodeService::handle(std::string_view target, std::string_view body, const Faults& faults) {
  const std::string_view call = target.starts_with('/') ? target.substr(1) : target;
  if (call != "get_info" && call != "mining_status" && call != "start_mining" && call != "stop_mining" &&
      call != "stop_daemon" && call != "sim_transactions" && call != "sim_submit") {
    return notFoundReply();
  }
  switch (faults.faultFor(call)) {
    case CallFault::garbage:
      return garbageReply();
    case CallFault::error:
      return nodeError("simulated failure of " + std::string(call));
    case CallFault::none:
      break;
  }
  const std::optional<boost::json::object> params = paramsOf(body);
  if (!params) return nodeError("request body is not a JSON object");
  advance(faults);

  if (call == "get_info") {
    if (faults.neverReady) return nodeError("core is busy");
    NodeInfo info;
    std::uint64_t difficulty = 0;
    {
      const std::lock_guard lock(mutex_);
      info = state_.info();
      difficulty = state_.difficulty();
    }
    return nodeResult({{"height", info.height},
                       {"target_height", info.targetHeight},
                       {"incoming_connections_count", info.incomingPeers},
                       {"outgoing_connections_count", info.outgoingPeers},
                       {"synchronized", info.synchronized},
                       {"tx_pool_size", info.poolSize},
                       {"busy_syncing", !info.synchronized && info.outgoingPeers > 0},
                       {"difficulty", difficulty},
                       // The file's own size, as the real family reports its database's; a new
                       // height reaches the file at the next tick.
                       {"database_size", database_.size()},
                       {"target", static_cast<std::uint64_t>(NodeState::networkBlockSeconds)},
                       {"nettype", "mainnet"},
                       {"offline", false},
                       {"version", "lanvex-sim"}});
  }
  if (call == "mining_status") {
    MiningStatus status;
    {
      const std::lock_guard lock(mutex_);
      status = state_.miningStatus();
    }
    return nodeResult({{"active", status.active},
                       {"speed", status.speed},
                       {"threads_count", status.threads},
                       {"address", status.address},
                       {"is_background_mining_enabled", false}});
  }
  if (call == "start_mining") return startMining(*params, faults);
  if (call == "stop_mining") {
    Status stopped;
    {
      const std::lock_guard lock(mutex_);
      stopped = state_.stopMining();
    }
    if (!stopped) return nodeStatus(stopped.error().message);
    logLine("mining stopped");
    return nodeResult({});
  }
  if (call == "sim_transactions") return transactionsFor(*params);
  if (call == "sim_submit") return submit(*params);
  RpcReply stopping = nodeResult({});
  stopping.stopsEngine = true;
  return stopping;
}

RpcReply NodeService::transactionsFor(const boost::json::object& params) {
  const boost::json::value* list = params.if_contains("addresses");
  if (list == nullptr || !list->is_array()) return nodeError("addresses are required");
  std::unordered_set<std::string> addresses;
  for (const boost::json::value& address : list->as_array()) {
    if (!address.is_string()) return nodeError("addresses are required");
    addresses.emplace(address.as_string());
  }
  std::vector<ChainTransaction> found;
  std::uint64_t height = 0;
  {
    const std::lock_guard lock(mutex_);
    found = state_.transactionsFor(addresses);
    height = state_.info().height;
  }
  boost::json::array transactions;
  transactions.reserve(found.size());
  for (const ChainTransaction& transaction : found) transactions.push_back(transactionJson(transaction));
  return nodeResult({{"height", height}, {"transactions", std::move(transactions)}});
}

RpcReply NodeService::submit(const boost::json::object& params) {
  const boost::json::value* given = params.if_contains("transaction");
  Result<ChainTransaction> transaction = given == nullptr ? Error{"transaction is required"} : transactionFromJson(*given);
  if (!transaction) return nodeError(transaction.error().message);
  const std::string hash = transaction->hash;
  Status accepted;
  {
    const std::lock_guard lock(mutex_);
    accepted = state_.submit(std::move(*transaction));
  }
  if (!accepted) {
    logLine("transaction " + hash + " refused: " + accepted.error().message);
    return nodeError(accepted.error().message);
  }
  logLine("transaction " + hash + " in the pool");
  if (const Status saved = save(); !saved) logLine("cannot save the ledger: " + saved.error().message);
  return nodeResult({});
}

RpcReply NodeService::startMining(const boost::json::object& params, const Faults& faults) {
  const boost::json::value* addressValue = params.if_contains("miner_address");
  const std::string_view address =
      addressValue != nullptr && addressValue->is_string() ? std::string_view(addressValue->as_string()) : "";
  const boost::json::value* threads = params.if_contains("threads_count");
  std::uint64_t threadCount = 0;
  if (threads != nullptr && threads->is_uint64()) threadCount = threads->as_uint64();
  if (threads != nullptr && threads->is_int64() && threads->as_int64() > 0) {
    threadCount = static_cast<std::uint64_t>(threads->as_int64());
  }
  const unsigned processors = faults.processorCount.value_or(std::max(1u, std::thread::hardware_concurrency()));
  Status started;
  {
    const std::lock_guard lock(mutex_);
    started = state_.startMining(address, threadCount, processors);
  }
  if (!started) {
    logLine("mining not started: " + started.error().message);
    return nodeStatus(started.error().message);
  }
  logLine("mining started with " + std::to_string(threadCount) + " threads");
  return nodeResult({});
}

}  // namespace lanvex::sim
