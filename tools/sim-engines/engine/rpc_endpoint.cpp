#include "engine/rpc_endpoint.h"

#include <boost/beast/http/field.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/json/parse.hpp>

#include "digest_server/digest_http.h"
#include "engine/engine_log.h"

namespace lanvex::sim {
namespace {

namespace http = boost::beast::http;

// Real engines of this kind name their realm after the program; the launcher takes any realm.
constexpr std::string_view realm = "lanvex-sim-engine";

HttpResponse toResponse(const HttpRequest& request, const RpcReply& reply) {
  HttpResponse response(static_cast<http::status>(reply.status), request.version());
  response.set(http::field::content_type, reply.contentType);
  response.body() = reply.body;
  return response;
}

// The call a request makes, as the fault switches name it: the node's path, or the method of a
// JSON-RPC request; empty when the body names none.
std::string callOf(const HttpRequest& request) {
  if (request.target() != "/json_rpc") return std::string(request.target());
  boost::system::error_code error;
  const boost::json::value body = boost::json::parse(request.body(), error);
  const boost::json::object* envelope = error ? nullptr : body.if_object();
  const boost::json::value* method = envelope == nullptr ? nullptr : envelope->if_contains("method");
  return method != nullptr && method->is_string() ? std::string(method->get_string()) : std::string();
}

}  // namespace

Result<std::unique_ptr<HttpServer>> serveRpc(std::string_view address, unsigned short port, const Login& login,
                                             RpcService service, EngineLifecycle& lifecycle) {
  DigestGuardSettings settings;
  settings.username = login.username;
  settings.password = login.password;
  settings.realm = realm;
  auto handler = [guard = DigestGuard(std::move(settings)), service = std::move(service), &lifecycle](
                     const HttpRequest& request, HttpConnection& connection) -> HttpResponse {
    if (std::optional<HttpResponse> refusal = digestRefusal(guard, request, connection)) return std::move(*refusal);
    const Result<Faults> faults = readFaults(lifecycle.role());
    if (!faults)
      return toResponse(request, RpcReply{.status = 500, .contentType = "text/plain", .body = faults.error().message});
    const std::string call = callOf(request);
    if (const auto delay = faults->delayFor(call); delay.count() > 0) {
      // Tests wait for this line to know that the call has arrived and is being held.
      logLine("holding " + call + " for " + std::to_string(delay.count()) + " ms");
      lifecycle.stopWithin(delay);
    }
    const RpcReply reply = service(request.target(), request.body(), *faults);
    if (reply.stopsEngine) {
      if (faults->ignoreStop) {
        logLine("ignoring the stop request as the ignore-stop switch asks");
      } else {
        logLine("stop requested over RPC");
        connection.afterResponse = [&lifecycle] { lifecycle.requestStop(); };
      }
    }
    return toResponse(request, reply);
  };
  return HttpServer::start(address, port, std::move(handler));
}

}  // namespace lanvex::sim
