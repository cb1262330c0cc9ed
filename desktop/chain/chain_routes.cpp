// The chain dashboard's route table: the page and its assets for anyone on the loopback host,
// the status record, the history, the engine logs and the actions behind the dashboard token.
#include <system_error>
#include <thread>

#include <boost/json/value.hpp>

#include "chain/runtime_state.h"
#include "http/page_routes.h"
#include "http/protections.h"
#include "http/responses.h"
#include "http/router.h"

namespace lanvex {

http::RouteSet RuntimeState::routes(const std::string& token) {
  // Every handler holds the runtime, so it outlives any request that reached it.
  const std::shared_ptr<RuntimeState> self = shared_from_this();
  const auto guarded = [&token](http::Handler handler) { return http::authorized(token, std::move(handler)); };
  using Runner = void (RuntimeState::*)(Action, http::Request&, http::Response&);
  const auto runningThrough = [&](Runner run) {
    return [&, run](Action method) {
      return guarded([self, run, method](http::Request& request, http::Response& response) {
        ((*self).*run)(method, request, response);
      });
    };
  };
  const auto action = runningThrough(&RuntimeState::runAction);
  const auto walletAction = runningThrough(&RuntimeState::runWalletAction);

  http::Router router;
  // The status copy never waits, like the page: it is answered at once on the server's I/O thread.
  http::handlePageFiles(router)
      .handle("GET", "/api/status", guarded([self](http::Request&, http::Response& response) {
                // The lock covers only the copy, never the writing of the answer.
                const Snapshot current = self->snapshot();
                http::writeJSON(response, 200, snapshotJson(current));
              }), http::Blocking::never)
      .handle("POST", "/api/wallet/open", walletAction(&RuntimeState::openWallet))
      .handle("POST", "/api/wallet/create", walletAction(&RuntimeState::createWallet))
      .handle("POST", "/api/wallet/restore", walletAction(&RuntimeState::restoreWallet))
      .handle("POST", "/api/wallet/replace", walletAction(&RuntimeState::replaceWallet))
      .handle("POST", "/api/mining/start", action(&RuntimeState::startMining))
      .handle("POST", "/api/mining/stop", action(&RuntimeState::stopMining))
      .handle("POST", "/api/mining/threads", action(&RuntimeState::changeMiningThreads))
      .handle("POST", "/api/wallet/words", walletAction(&RuntimeState::showRecoveryWords))
      .handle("GET", "/api/history", guarded([self](http::Request& request, http::Response& response) {
                self->serveHistory(request, response);
              }), http::Blocking::never)
      .handle("GET", "/api/logs", guarded([self](http::Request& request, http::Response& response) {
                self->serveEngineLogs(request, response);
              }))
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
