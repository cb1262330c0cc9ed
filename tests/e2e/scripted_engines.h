// Engines whose answers a test writes, for reading rules that the simulated engines never provoke:
// an answer with members of odd kinds, a node that calls itself synchronised without peers. The
// stand-in listens on the port the runtime picked for the engine and demands the runtime's own
// Digest login, so the runtime reaches it exactly as it reaches a real engine.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/beast/http/field.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include "chain/runtime_state.h"
#include "digest_server/digest_guard.h"
#include "digest_server/digest_http.h"
#include "digest_server/http_server.h"
#include "e2e/chain_fixture.h"
#include "http/http_message.h"

namespace lanvex::e2e {

// One call an engine stand-in was asked.
struct ScriptedCall {
  std::string name;  // the node's path ("/get_info") or the wallet's JSON-RPC method ("get_address")
  std::string body;  // the request body exactly as it arrived
};

class ScriptedEngine {
 public:
  // Listens on 127.0.0.1 at `port` for the login "lanvex" with `password`; see `listening`.
  ScriptedEngine(std::int64_t port, std::string password) : guard_(settings(std::move(password))) {
    auto server = HttpServer::start("127.0.0.1", static_cast<unsigned short>(port),
                                    [this](const HttpRequest& request, HttpConnection& connection) {
                                      return handle(request, connection);
                                    });
    if (server) {
      server_ = std::move(*server);
    } else {
      failure_ = server.error().message;
    }
  }
  ScriptedEngine(const ScriptedEngine&) = delete;
  ScriptedEngine& operator=(const ScriptedEngine&) = delete;
  ~ScriptedEngine() { server_.reset(); }  // before the answers the handler reads

  bool listening() const { return server_ != nullptr; }
  const std::string& failure() const { return failure_; }

  // From now on `call` is answered with HTTP 200 and `body`; a call with no answer gets HTTP 404.
  void answer(const std::string& call, std::string body) {
    const std::lock_guard lock(mutex_);
    answers_[call] = std::move(body);
  }

  // The calls named `name` seen so far, in order.
  std::vector<ScriptedCall> callsOf(const std::string& name) const {
    const std::lock_guard lock(mutex_);
    std::vector<ScriptedCall> found;
    std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(found),
                 [&](const ScriptedCall& call) { return call.name == name; });
    return found;
  }

 private:
  static DigestGuardSettings settings(std::string password) {
    DigestGuardSettings settings;
    settings.password = std::move(password);
    return settings;
  }

  HttpResponse handle(const HttpRequest& request, HttpConnection& connection) {
    if (auto refusal = digestRefusal(guard_, request, connection)) return std::move(*refusal);
    ScriptedCall call{std::string(request.target()), request.body()};
    if (call.name == "/json_rpc") {
      boost::system::error_code error;
      const boost::json::value envelope = boost::json::parse(call.body, error);
      const auto* method = !error && envelope.is_object() ? envelope.get_object().if_contains("method") : nullptr;
      call.name = method != nullptr && method->is_string() ? std::string(method->get_string()) : "";
    }
    const std::lock_guard lock(mutex_);
    calls_.push_back(call);
    const auto answer = answers_.find(call.name);
    namespace http = boost::beast::http;
    HttpResponse response(answer == answers_.end() ? http::status::not_found : http::status::ok, request.version());
    response.set(http::field::content_type, "application/json");
    if (answer != answers_.end()) response.body() = answer->second;
    return response;
  }

  const DigestGuard guard_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> answers_;
  std::vector<ScriptedCall> calls_;
  std::string failure_;
  std::unique_ptr<HttpServer> server_;
};

// The password an engine's command line gives it for its own RPC ("--rpc-login lanvex:<password>").
inline std::string rpcPassword(const std::vector<std::string>& arguments) {
  const auto login = std::find(arguments.begin(), arguments.end(), "--rpc-login");
  if (login == arguments.end() || login + 1 == arguments.end()) return {};
  const std::string& value = *(login + 1);
  const std::string user = "lanvex:";
  return value.rfind(user, 0) == 0 ? value.substr(user.size()) : std::string();
}

// A runtime made in this process, with no supervision, whose node engine is a ScriptedEngine; the
// tests run its polls themselves.
class ScriptedNodeTest : public ChainTest {
 protected:
  void makeRuntime() {
    auto created = RuntimeState::newRuntimeAt(chain_->binDir(), chain_->dataDir(), chain_->manifest(), shortRuntimeTimings());
    ASSERT_TRUE(created) << created.error().message;
    runtime_ = std::move(*created);
    routes_ = runtime_->routes(token());
    node_ = std::make_unique<ScriptedEngine>(runtime_->nodePort(), rpcPassword(runtime_->nodeArguments(NodeSettings{})));
    ASSERT_TRUE(node_->listening()) << node_->failure();
  }

  void releaseChain() override {
    if (runtime_) runtime_->shutdown();
  }

  static const std::string& token() {
    static const std::string value(64, 'a');
    return value;
  }

  http::Response call(const std::string& path, const std::string& body) {
    return postThroughRoutes(routes_, token(), path, body);
  }

  std::shared_ptr<RuntimeState> runtime_;
  http::RouteSet routes_;
  std::unique_ptr<ScriptedEngine> node_;
};

}  // namespace lanvex::e2e
