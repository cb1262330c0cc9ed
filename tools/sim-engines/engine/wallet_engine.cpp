#include "engine/wallet_engine.h"

#include <cstdio>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>

#include "engine/engine_lifecycle.h"
#include "engine/engine_log.h"
#include "engine/rpc_endpoint.h"
#include "engine/wallet_service.h"
#include "platform/private_directories.h"
#include "rpc/digest_client.h"
#include "rpc/request_body.h"

namespace lanvex::sim {
namespace {

constexpr std::chrono::milliseconds nodeCallLimit{5000};

// The node's answer to one of its private calls, read exactly (the launcher's decoding turns
// numbers into doubles, which would round large amounts); fails when the node cannot be reached
// or answers with something else than a JSON object.
Result<boost::json::object> askNode(const DigestClient& node, const std::string& url, const boost::json::object& params) {
  const Result<std::string> body = node.post(url, compactJson(params));
  if (!body) return body.error();
  boost::system::error_code error;
  boost::json::value answer = boost::json::parse(*body, error);
  if (error || !answer.is_object()) return Error{"the node's answer is not a JSON object"};
  return std::move(answer.as_object());
}

// The refusal message in a node's answer, if it is a refusal.
std::optional<std::string> refusalOf(const boost::json::object& answer) {
  const boost::json::value* error = answer.if_contains("error");
  const boost::json::value* message = error != nullptr && error->is_object() ? error->as_object().if_contains("message") : nullptr;
  if (message == nullptr) return std::nullopt;
  return message->is_string() ? std::string(message->as_string()) : std::string("refused");
}

WalletService::NodeLink nodeLink(const WalletArguments& arguments, const DigestClient& node) {
  const std::string base = "http://" + arguments.daemonAddress;
  WalletService::NodeLink link;
  link.transactionsFor = [url = base + "/sim_transactions",
                          &node](const std::vector<std::string>& addresses) -> Result<WalletService::ChainSnapshot> {
    const Result<boost::json::object> answer =
        askNode(node, url, {{"addresses", boost::json::array(addresses.begin(), addresses.end())}});
    if (!answer) return answer.error();
    if (const std::optional<std::string> refusal = refusalOf(*answer)) return Error{*refusal};
    WalletService::ChainSnapshot snapshot;
    const std::optional<std::uint64_t> height = wholeNumber(answer->if_contains("height"));
    const boost::json::value* transactions = answer->if_contains("transactions");
    if (!height || transactions == nullptr || !transactions->is_array()) return Error{"malformed chain snapshot"};
    snapshot.height = *height;
    for (const boost::json::value& entry : transactions->as_array()) {
      Result<ChainTransaction> transaction = transactionFromJson(entry);
      if (!transaction) return transaction.error();
      snapshot.transactions.push_back(std::move(*transaction));
    }
    return snapshot;
  };
  link.submit = [url = base + "/sim_submit",
                 &node](const ChainTransaction& transaction) -> Result<std::optional<std::string>> {
    const Result<boost::json::object> answer = askNode(node, url, {{"transaction", transactionJson(transaction)}});
    if (!answer) return answer.error();
    return refusalOf(*answer);
  };
  return link;
}

}  // namespace

int runWalletEngine(const WalletArguments& arguments) {
  if (const Status created = createPrivateDirectories(arguments.walletDirectory); !created) {
    std::fprintf(stderr, "simulated wallet engine: %s\n", created.error().message.c_str());
    return 1;
  }
  EngineLifecycle lifecycle(EngineRole::wallet);
  const DigestClient node(arguments.daemonLogin.username, arguments.daemonLogin.password, nodeCallLimit);
  WalletService service(arguments.walletDirectory, nodeLink(arguments, node));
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
