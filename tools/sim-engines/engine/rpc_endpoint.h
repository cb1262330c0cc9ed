// An engine's RPC interface on the network: the HTTP server, Digest authentication with the
// engine's --rpc-login, the fault switches that apply to every call (read afresh per request),
// and the stop that follows a stop call's answer.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "digest_server/http_server.h"
#include "engine/arguments.h"
#include "engine/engine_lifecycle.h"
#include "engine/faults.h"
#include "engine/rpc_reply.h"

namespace lanvex::sim {

// Answers one authenticated request to `target` with `body`, under the switches in force.
using RpcService = std::function<RpcReply(std::string_view target, std::string_view body, const Faults& faults)>;

// Serves `service` on `address`:`port` for `login` until the server is destroyed; a reply that
// stops the engine asks `lifecycle` to stop once it has been sent, unless stops are ignored.
// Fails as HttpServer::start does.
Result<std::unique_ptr<HttpServer>> serveRpc(std::string_view address, unsigned short port, const Login& login,
                                             RpcService service, EngineLifecycle& lifecycle);

}  // namespace lanvex::sim
