#include "engine/wallet_engine.h"

#include <cstdio>

#include <boost/json/object.hpp>

#include "engine/engine_lifecycle.h"
#include "engine/engine_log.h"
#include "engine/rpc_endpoint.h"
#include "engine/wallet_service.h"
#include "platform/private_directories.h"
#include "rpc/digest_client.h"
#include "rpc/request_body.h"
#include "rpc/rpc_decode.h"

namespace lanvex::sim {
namespace {

constexpr std::chrono::milliseconds nodeCallLimit{5000};

// Reads an address's mined rewards from the node through its private balance call.
WalletService::BalanceLookup nodeBalances(const WalletArguments& arguments, const DigestClient& node) {
  const std::string url = "http://" + arguments.daemonAddress + "/sim_balance";
  return [url, &node](const std::string& address) -> Result<AddressBalance> {
    const Result<boost::json::object> answer =
        decodeRPC(node.post(url, compactJson(boost::json::object{{"address", address}})));
    if (!answer) return answer.error();
    return AddressBalance{uintValue(answer->if_contains("balance")),
                          uintValue(answer->if_contains("unlocked_balance"))};
  };
}

}  // namespace

int runWalletEngine(const WalletArguments& arguments) {
  if (const Status created = createPrivateDirectories(arguments.walletDirectory); !created) {
    std::fprintf(stderr, "simulated wallet engine: %s\n", created.error().message.c_str());
    return 1;
  }
  EngineLifecycle lifecycle(EngineRole::wallet);
  const DigestClient node(arguments.daemonLogin.username, arguments.daemonLogin.password, nodeCallLimit);
  WalletService service(arguments.walletDirectory, nodeBalances(arguments, node));
  Result<std::unique_ptr<HttpServer>> rpc = serveRpc(
      arguments.rpcBindAddress, arguments.rpcPort, arguments.rpcLogin,
      [&service](std::string_view target, std::string_view body, const Faults& faults) {
        return service.handle(target, body, faults);
      },
      lifecycle);
  if (!rpc) {
    std::fprintf(stderr, "simulated wallet engine: %s\n", rpc.error().message.c_str());
    return 1;
  }
  logLine("simulated wallet engine started: RPC on " + arguments.rpcBindAddress + ":" +
          std::to_string(arguments.rpcPort) + ", node at " + arguments.daemonAddress);
  lifecycle.waitForStop();
  rpc->reset();
  logLine("simulated wallet engine stopped");
  return 0;
}

}  // namespace lanvex::sim
