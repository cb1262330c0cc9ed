// The simulated wallet engine's JSON-RPC 2.0 methods on "/json_rpc". The wallet's own:
// get_version, create_wallet, open_wallet, close_wallet, change_wallet_password, query_key,
// restore_deterministic_wallet and stop_wallet (wallet_service.cpp); and its payments:
// get_address, create_address, validate_address, make_integrated_address, get_height,
// get_balance, get_transfers, transfer, sweep_all and relay_tx (wallet_payments.cpp), which read
// and add to the chain through the node. Wallets are key files "<name>.keys" in the wallet
// directory with their subaddress labels beside them; at most one is open at a time, and the
// open one cannot be opened again until it is closed.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>

#include "engine/chain_transaction.h"
#include "engine/faults.h"
#include "engine/rpc_reply.h"
#include "engine/wallet_seed.h"
#include "engine/wallet_view.h"
#include "util/result.h"

namespace lanvex::sim {

class WalletService {
 public:
  struct ChainSnapshot {
    std::uint64_t height = 0;
    std::vector<ChainTransaction> transactions;
  };
  // The wallet's way to the node.
  struct NodeLink {
    // The chain's height and the transactions that pay or spend from `addresses`; fails when the
    // node cannot be reached.
    std::function<Result<ChainSnapshot>(const std::vector<std::string>& addresses)> transactionsFor;
    // Relays `transaction`: fails when the node cannot be reached, else answers nothing when the
    // node took it and the node's reason when it refused it.
    std::function<Result<std::optional<std::string>>(const ChainTransaction& transaction)> submit;
  };

  WalletService(std::filesystem::path walletDirectory, NodeLink node);

  // Answers one authenticated request to `target` with the JSON-RPC `body` under `faults`.
  RpcReply handle(std::string_view target, std::string_view body, const Faults& faults);

 private:
  struct OpenWallet {
    std::string name;
    WalletSeed seed{};
    std::string address;
    std::vector<std::string> labels;  // of its subaddresses, the primary address's first
  };
  // The open wallet as the chain sees it, for one call.
  struct Sight {
    OpenWallet wallet;
    std::vector<std::string> addresses;  // its subaddresses by index
    WalletView view;
  };

  using Params = boost::json::object;
  RpcReply createWallet(const boost::json::value& id, const Params& params);
  RpcReply openWallet(const boost::json::value& id, const Params& params);
  RpcReply restoreWallet(const boost::json::value& id, const Params& params);
  RpcReply changePassword(const boost::json::value& id, const Params& params);
  RpcReply queryKey(const boost::json::value& id, const Params& params, const Faults& faults);
  RpcReply getAddress(const boost::json::value& id, const Params& params);
  RpcReply createAddress(const boost::json::value& id, const Params& params);
  RpcReply validateAddress(const boost::json::value& id, const Params& params);
  RpcReply makeIntegratedAddress(const boost::json::value& id, const Params& params);
  RpcReply getHeight(const boost::json::value& id);
  RpcReply getBalance(const boost::json::value& id, const Params& params);
  RpcReply getTransfers(const boost::json::value& id, const Params& params, const Faults& faults);
  RpcReply transfer(const boost::json::value& id, const Params& params);
  RpcReply sweepAll(const boost::json::value& id, const Params& params);
  RpcReply relayTx(const boost::json::value& id, const Params& params);
  // Relays `transaction`; a refusal as the wallet answers it, or nothing once the node took it.
  std::optional<RpcReply> relay(const boost::json::value& id, const ChainTransaction& transaction);
  // The open wallet and what the node knows of it; fails with "no wallet is open" or "no
  // connection to daemon". A payment to a subaddress beyond the ones made (a wallet restored
  // from its words) makes the wallet count up to it, as a real wallet's look-ahead does.
  Result<Sight> sight();
  // Writes a new wallet `name` with `seed` under `password` and opens it; the caller holds mutex_.
  Status storeAndOpen(const std::string& name, const WalletSeed& seed, std::string_view password);
  // Opens the wallet `name` with `seed`, reading its subaddress labels; the caller holds mutex_.
  Status openWith(const std::string& name, const WalletSeed& seed);
  std::filesystem::path keysPath(std::string_view name) const;
  std::filesystem::path subaddressesPath(std::string_view name) const;

  const std::filesystem::path walletDirectory_;
  const NodeLink node_;
  std::mutex mutex_;  // guards open_ and the wallet files
  std::optional<OpenWallet> open_;
};

}  // namespace lanvex::sim
