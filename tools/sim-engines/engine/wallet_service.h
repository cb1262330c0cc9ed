// The simulated wallet engine's JSON-RPC 2.0 methods on "/json_rpc": get_version, create_wallet,
// open_wallet, close_wallet, change_wallet_password, query_key, restore_deterministic_wallet, get_address, get_balance and
// stop_wallet. Wallets are key files "<name>.keys" in the wallet directory; at most one is open at
// a time, and the open one cannot be opened again until it is closed.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>

#include "engine/faults.h"
#include "engine/node_state.h"
#include "engine/rpc_reply.h"
#include "engine/wallet_seed.h"
#include "util/result.h"

namespace lanvex::sim {

class WalletService {
 public:
  // Asks the node what an address has mined; fails when the node cannot be reached.
  using BalanceLookup = std::function<Result<AddressBalance>(const std::string& address)>;

  WalletService(std::filesystem::path walletDirectory, BalanceLookup balanceOf);

  // Answers one authenticated request to `target` with the JSON-RPC `body` under `faults`.
  RpcReply handle(std::string_view target, std::string_view body, const Faults& faults);

 private:
  struct OpenWallet {
    std::string name;
    WalletSeed seed{};
    std::string address;
  };

  using Params = boost::json::object;
  RpcReply createWallet(const boost::json::value& id, const Params& params);
  RpcReply openWallet(const boost::json::value& id, const Params& params);
  RpcReply restoreWallet(const boost::json::value& id, const Params& params);
  RpcReply changePassword(const boost::json::value& id, const Params& params);
  RpcReply queryKey(const boost::json::value& id, const Params& params, const Faults& faults);
  RpcReply getAddress(const boost::json::value& id);
  RpcReply getBalance(const boost::json::value& id, const Params& params);
  // Writes a new wallet `name` with `seed` under `password` and opens it; the caller holds mutex_.
  Status storeAndOpen(const std::string& name, const WalletSeed& seed, std::string_view password);
  std::filesystem::path keysPath(std::string_view name) const;

  const std::filesystem::path walletDirectory_;
  const BalanceLookup balanceOf_;
  std::mutex mutex_;  // guards open_ and the wallet files
  std::optional<OpenWallet> open_;
};

}  // namespace lanvex::sim
