#include "engine/node_service.h"

#include <algorithm>
#include <thread>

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

}  // namespace

NodeService::NodeService(const SimulatedClock& clock, NodeLedger ledger, std::filesystem::path dataDirectory)
    : clock_(clock), dataDirectory_(std::move(dataDirectory)), state_(std::move(ledger)) {}

void NodeService::advance() {
  NodeState::Progress progress;
  {
    const std::lock_guard lock(mutex_);
    progress = state_.advanceTo(clock_.seconds());
  }
  for (const std::string& event : progress.events) logLine(event);
  if (progress.minedBlock) {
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

RpcReply NodeService::handle(std::string_view target, std::string_view body, const Faults& faults) {
  const std::string_view call = target.starts_with('/') ? target.substr(1) : target;
  if (call != "get_info" && call != "mining_status" && call != "start_mining" && call != "stop_mining" &&
      call != "stop_daemon" && call != "sim_balance") {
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
  advance();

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
                       {"busy_syncing", !info.synchronized && info.outgoingPeers > 0},
                       {"difficulty", difficulty},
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
  if (call == "sim_balance") {
    const boost::json::value* address = params->if_contains("address");
    if (address == nullptr || !address->is_string()) return nodeError("address is required");
    AddressBalance balance;
    {
      const std::lock_guard lock(mutex_);
      balance = state_.balanceOf(address->as_string());
    }
    return nodeResult({{"balance", balance.balance}, {"unlocked_balance", balance.unlocked}});
  }
  RpcReply stopping = nodeResult({});
  stopping.stopsEngine = true;
  return stopping;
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
