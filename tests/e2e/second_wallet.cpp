/*
 * Runs a wallet engine on a free local port, pointed at a node whose port and login come from that
 * node's command line. Without a free port, or when the start fails, process_ stays empty and
 * started() is false. The login given to client_ must match the engine's --rpc-login argument, or
 * its calls are refused.
 */
#include "e2e/second_wallet.h"

#include <filesystem>

#include "chain/runtime_state.h"
#include "rpc/request_body.h"
#include "rpc/rpc_decode.h"

namespace lanvex::e2e {

using namespace std::chrono_literals;

SecondWallet::SecondWallet(const ChainDirectory& chain, pid_t nodePid) : client_("lanvex", "second wallet rpc", 30s) {
  const auto node = commandLineOf(nodePid);
  const auto port = availablePort();
  if (!port) return;
  url_ = "http://127.0.0.1:" + std::to_string(*port) + "/json_rpc";
  std::filesystem::create_directories(chain.root() / "second-wallet");
  auto started = ChildProcess::start(
      chain.binDir() / std::string(walletEngineName),
      {"--wallet-dir", (chain.root() / "second-wallet").string(), "--daemon-address",
       "127.0.0.1:" + argumentAfter(node, "--rpc-bind-port"), "--daemon-login", argumentAfter(node, "--rpc-login"),
       "--rpc-bind-ip", "127.0.0.1", "--rpc-bind-port", std::to_string(*port), "--rpc-login",
       "lanvex:second wallet rpc", "--trusted-daemon", "--non-interactive", "--no-initial-sync"},
      chain.root() / "second-wallet.log");
  if (started) process_.emplace(std::move(*started));
}

SecondWallet::~SecondWallet() {
  if (!process_) return;
  process_->kill();
  (void)process_->wait();
}

Result<boost::json::object> SecondWallet::call(const std::string& method, const boost::json::object& params) const {
  auto answer = decodeRPC(client_.post(url_, rpcRequestBody(method, params)));
  if (!answer) return answer;
  // A refused call returns above as an error; here at and as_object throw if "result" is missing
  // or no object.
  return answer->at("result").as_object();
}

}  // namespace lanvex::e2e
