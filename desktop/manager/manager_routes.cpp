// The manager dashboard's route table: the page and its assets for anyone on the loopback host;
// the status, the catalogue refresh, opening and leaving chains, the wallet and mining actions,
// history and engine logs of the open chain (when it is the one the page names) and the shutdown
// behind the dashboard token.
#include <string_view>
#include <system_error>
#include <thread>

#include "chain/chain_route_table.h"
#include "http/login_start_routes.h"
#include "http/page_routes.h"
#include "http/protections.h"
#include "http/responses.h"
#include "http/router.h"
#include "manager/manager_state.h"

namespace lanvex {

namespace {

using ManagerAction = void (ManagerState::*)(http::Request&, http::Response&);

// The request header in which the page names the chain it shows (its ticker) with every chain action.
constexpr std::string_view chainHeader = "X-Lanvex-Chain";

// Runs `work` on the chain open at this moment, provided that it is the chain the page shows: a
// page left open across a switch would otherwise act on, or draw, a chain its user never saw. The
// handler keeps that runtime alive while it works; a close that comes meanwhile lets an action
// finish before it stops the engines.
template <class Work>
http::Handler onActive(const std::shared_ptr<ManagerState>& manager, Work work) {
  return [manager, work](http::Request& request, http::Response& response) {
    const std::shared_ptr<RuntimeState> runtime = manager->activeRuntime();
    if (!runtime) return http::writeError(response, 409, "choose and open a chain first");
    if (request.header(chainHeader) != runtime->manifest().ticker) {
      return http::writeError(response, 409, "the open chain changed; reload the page");
    }
    work(*runtime, request, response);
  };
}

}  // namespace

http::RouteSet ManagerState::routes(const std::string& token, const std::vector<http::TokenRoute>& added) {
  const std::shared_ptr<ManagerState> self = shared_from_this();
  const auto guarded = [&token](http::Handler handler) { return http::authorizedLocal(token, std::move(handler)); };
  const auto managerAction = [&](ManagerAction method) {
    return guarded([self, method](http::Request& request, http::Response& response) { ((*self).*method)(request, response); });
  };
  http::Router router;
  // The page never waits; the status examines every installed chain on disk, so it may.
  http::handlePageFiles(router)
      .handle("GET", "/api/status", guarded([self](http::Request&, http::Response& response) {
                http::writeJSON(response, 200, managerSnapshotJson(self->snapshot()));
              }))
      .handle("POST", "/api/catalog/refresh", managerAction(&ManagerState::refreshCatalog))
      .handle("POST", "/api/chain/open", managerAction(&ManagerState::openChain))
      .handle("POST", "/api/chain/back", managerAction(&ManagerState::backToLibrary))
      .handle("POST", "/api/shutdown", guarded([self](http::Request&, http::Response& response) {
                http::writeSuccess(response, 200);
                // Only the stop signal is raised here; the manager's run stops the chain. The delay
                // lets the answer reach the page first.
                try {
                  std::thread([self] {
                    std::this_thread::sleep_for(self->options_.shutdownRouteDelay);
                    self->raiseStop();
                  }).detach();
                } catch (const std::system_error&) {
                  self->raiseStop();
                }
              }));

  http::handleLoginStart(router, guarded);

  for (const ChainRoute& route : chainRoutes()) {
    router.handle(std::string(route.method), std::string(route.path),
                  guarded(onActive(self, [&route](RuntimeState& runtime, http::Request& request, http::Response& response) {
                    runChainRoute(route, runtime, request, response);
                  })));
  }
  for (const http::TokenRoute& route : added) router.handle(route.method, route.path, guarded(route.handler), route.blocking);

  return http::routeSet(std::move(router), http::secureLocalHandler);
}

}  // namespace lanvex
