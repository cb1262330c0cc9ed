// The chain dashboard's route table: the page and its assets for anyone on the loopback host,
// the status record and the actions behind the dashboard token.
#include <string_view>
#include <system_error>
#include <thread>

#include <boost/json/value.hpp>

#include "chain/runtime_state.h"
#include "http/protections.h"
#include "http/responses.h"
#include "http/router.h"

namespace lanvex {

namespace {

using Action = void (RuntimeState::*)(http::Request&, http::Response&);

}  // namespace

http::RouteSet RuntimeState::routes(const std::string& token) {
  // Every handler holds the runtime, so it outlives any request that reached it.
  const std::shared_ptr<RuntimeState> self = shared_from_this();
  const auto guarded = [&token](http::Handler handler) { return http::authorized(token, std::move(handler)); };
  const auto action = [&](Action method) {
    return guarded([self, method](http::Request& request, http::Response& response) {
      ((*self).*method)(request, response);
    });
  };

  http::Router router;
  // The page and the status copy never wait: they are answered at once on the server's I/O thread.
  router.handle("GET", "/", http::embeddedFileHandler("ui/index.html", "text/html; charset=utf-8"), http::Blocking::never)
      .handle("GET", "/app.css", http::embeddedFileHandler("ui/app.css", "text/css; charset=utf-8"), http::Blocking::never)
      .handle("GET", "/app.js", http::embeddedFileHandler("ui/app.js", "text/javascript; charset=utf-8"), http::Blocking::never)
      .handle("GET", "/api/status", guarded([self](http::Request&, http::Response& response) {
                // The lock covers only the copy, never the writing of the answer.
                const Snapshot current = self->snapshot();
                http::writeJSON(response, 200, snapshotJson(current));
              }), http::Blocking::never)
      .handle("POST", "/api/wallet/open", action(&RuntimeState::openWallet))
      .handle("POST", "/api/wallet/create", action(&RuntimeState::createWallet))
      .handle("POST", "/api/wallet/restore", action(&RuntimeState::restoreWallet))
      .handle("POST", "/api/mining/start", action(&RuntimeState::startMining))
      .handle("POST", "/api/mining/stop", action(&RuntimeState::stopMining))
      .handle("POST", "/api/shutdown", guarded([self](http::Request&, http::Response& response) {
                http::writeSuccess(response, 200);
                // The delay lets the answer reach the page before the engines start to stop.
                try {
                  std::thread([self] {
                    std::this_thread::sleep_for(self->timings().shutdownRouteDelay);
                    self->shutdown();
                  }).detach();
                } catch (const std::system_error&) {
                  // The stop matters more than an early answer: stop here, answer afterwards.
                  self->shutdown();
                }
              }));

  return http::routeSet(std::move(router), http::chainSecurityWrapper);
}

}  // namespace lanvex
