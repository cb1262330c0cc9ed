// The chain dashboard's route table: the page and its assets for anyone on the loopback host,
// the status record, the chain's own routes and the stop behind the dashboard token.
#include <system_error>
#include <thread>

#include <boost/json/value.hpp>

#include "chain/chain_route_table.h"
#include "chain/runtime_state.h"
#include "http/login_start_routes.h"
#include "http/page_routes.h"
#include "http/protections.h"
#include "http/responses.h"
#include "http/router.h"

namespace lanvex {

http::RouteSet RuntimeState::routes(const std::string& token, const std::vector<http::TokenRoute>& added) {
  // Every handler holds the runtime, so it outlives any request that reached it.
  const std::shared_ptr<RuntimeState> self = shared_from_this();
  const auto guarded = [&token](http::Handler handler) { return http::authorized(token, std::move(handler)); };

  http::Router router;
  // The status copy never waits, like the page: it is answered at once on the server's I/O thread.
  http::handlePageFiles(router).handle("GET", "/api/status", guarded([self](http::Request&, http::Response& response) {
                                         // The lock covers only the copy, never the writing of the answer.
                                         const Snapshot current = self->snapshot();
                                         http::writeJSON(response, 200, snapshotJson(current));
                                       }), http::Blocking::never);
  for (const ChainRoute& route : chainRoutes()) {
    router.handle(std::string(route.method), std::string(route.path),
                  guarded([self, &route](http::Request& request, http::Response& response) {
                    runChainRoute(route, *self, request, response);
                  }),
                  chainRouteBlocking(route));
  }
  for (const http::TokenRoute& route : added) router.handle(route.method, route.path, guarded(route.handler), route.blocking);
  http::handleLoginStart(router, guarded);
  router.handle("POST", "/api/shutdown", guarded([self](http::Request&, http::Response& response) {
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
