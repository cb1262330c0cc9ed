#include "engine/rpc_endpoint.h"

#include <boost/beast/http/field.hpp>
#include <boost/beast/http/status.hpp>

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
    if (faults->answerDelay.count() > 0) lifecycle.stopWithin(faults->answerDelay);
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
