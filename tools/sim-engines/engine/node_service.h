// The simulated node engine's RPC calls over its simulated world and its blockchain database
// file: /get_info (with the database's size and whether it is pruned), /mining_status,
// /start_mining, /stop_mining, /stop_daemon, and the simulator's private calls through which the
// simulated wallets read and add to the chain: /sim_transactions {addresses} answers the height
// and the transactions that pay or spend from those addresses, /sim_submit {transaction} relays
// one into the pool (refused as a real node refuses, such as "double spend").
#pragma once

#include <filesystem>
#include <mutex>
#include <string_view>

#include "engine/blockchain_file.h"
#include "engine/faults.h"
#include "engine/node_state.h"
#include "engine/rpc_reply.h"
#include "engine/simulated_clock.h"

namespace lanvex::sim {

class NodeService {
 public:
  // A node on `ledger` whose time is `clock` and whose ledger file lives in `dataDirectory`.
  NodeService(const SimulatedClock& clock, NodeLedger ledger, std::filesystem::path dataDirectory);

  // Moves the simulation on to the clock's time at the pace `faults` set, logging what happened
  // and saving the ledger when it changed; safe from several threads at once.
  void advance(const Faults& faults);

  // Answers one authenticated request to `target` with the JSON `body` under `faults`.
  RpcReply handle(std::string_view target, std::string_view body, const Faults& faults);

  // Writes the ledger as it stands now.
  Status save();

  // Prunes the copy in place, logging it, unless it is pruned already: the fact is saved with the
  // ledger before the database is cut. Fails when either cannot be written.
  Status prune();

  // Brings the blockchain database file to the size the height gives it; fails when it cannot
  // grow, as a full disk makes it. From one thread at a time.
  Status writeDatabase();

 private:
  RpcReply startMining(const boost::json::object& params, const Faults& faults);
  RpcReply transactionsFor(const boost::json::object& params);
  RpcReply submit(const boost::json::object& params);

  const SimulatedClock& clock_;
  const std::filesystem::path dataDirectory_;
  std::mutex mutex_;      // guards state_
  std::mutex saveMutex_;  // one ledger write at a time, each with the newest ledger
  NodeState state_;
  BlockchainFile database_;
};

}  // namespace lanvex::sim
