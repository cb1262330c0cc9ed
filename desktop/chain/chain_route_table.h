// The chain's routes that both dashboards serve alike, a chain's own and the manager's open chain:
// each says how it runs and what it asks of the running chain.
#pragma once

#include <span>
#include <string_view>

#include "chain/runtime_state.h"
#include "http/router.h"

namespace lanvex {

enum class ChainRouteRun {
  action,        // through RuntimeState::runAction
  walletAction,  // through RuntimeState::runWalletAction
  walletReading,  // through RuntimeState::runWalletReading
  reader,        // at once
  quickReader,   // at once, and its answer never waits
};

struct ChainRoute {
  std::string_view method;
  std::string_view path;
  ChainRouteRun run;
  RuntimeState::Work work;
};

// The routes; they live as long as the program.
std::span<const ChainRoute> chainRoutes();

// Runs the route's work on `runtime` the way the route says.
void runChainRoute(const ChainRoute& route, RuntimeState& runtime, http::Request& request, http::Response& response);

// Whether the route's answer may wait.
http::Blocking chainRouteBlocking(const ChainRoute& route);

}  // namespace lanvex
