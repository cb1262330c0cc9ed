// The simulated node engine's RPC calls over its simulated world: /get_info, /mining_status,
// /start_mining, /stop_mining, /stop_daemon, and /sim_balance, a private call of the simulator
// through which the simulated wallet reads what an address has mined.
#pragma once

#include <filesystem>
#include <mutex>
#include <string_view>

#include "engine/faults.h"
#include "engine/node_state.h"
#include "engine/rpc_reply.h"
#include "engine/simulated_clock.h"

namespace lanvex::sim {

class NodeService {
 public:
  // A node on `ledger` whose time is `clock` and whose ledger file lives in `dataDirectory`.
  NodeService(const SimulatedClock& clock, NodeLedger ledger, std::filesystem::path dataDirectory);

  // Moves the simulation on to the clock's time, logging what happened and saving the ledger
  // when a block was mined; safe from several threads at once.
  void advance();

  // Answers one authenticated request to `target` with the JSON `body` under `faults`.
  RpcReply handle(std::string_view target, std::string_view body, const Faults& faults);

  // Writes the ledger as it stands now.
  Status save();

 private:
  RpcReply startMining(const boost::json::object& params, const Faults& faults);

  const SimulatedClock& clock_;
  const std::filesystem::path dataDirectory_;
  std::mutex mutex_;      // guards state_
  std::mutex saveMutex_;  // one ledger write at a time, each with the newest ledger
  NodeState state_;
};

}  // namespace lanvex::sim
