/*
 * Holds the table of the launcher's wallet, mining, node, history, log and notice routes, and runs
 * a matched one. Each row pairs a method and path with a handler and a run kind; the kind decides
 * whether RuntimeState wraps the handler or it is called directly, and whether the server treats
 * the route as one that may block. The templates give member functions of different classes the
 * one function shape the table stores.
 */
#include "chain/chain_route_table.h"

#include "wallet/chain_wallet.h"

namespace lanvex {

namespace {

// The member function is a template argument, so each route gets a plain function of its own and
// the table needs no captured state.
template <auto method>
void onRuntime(RuntimeState& runtime, http::Request& request, http::Response& response) {
  (runtime.*method)(request, response);
}

template <auto method>
void onNodeCare(RuntimeState& runtime, http::Request& request, http::Response& response) {
  (runtime.nodeCare().*method)(request, response);
}

template <auto method>
void onNotices(RuntimeState& runtime, http::Request& request, http::Response& response) {
  (runtime.notices().*method)(request, response);
}

// With the pointer type spelled out, only a ChainWallet method of exactly this signature compiles
// in a row.
template <void (ChainWallet::*method)(http::Request&, http::Response&)>
void onWallet(RuntimeState& runtime, http::Request& request, http::Response& response) {
  (runtime.wallet().*method)(request, response);
}

constexpr ChainRouteRun action = ChainRouteRun::action;
constexpr ChainRouteRun walletAction = ChainRouteRun::walletAction;
constexpr ChainRouteRun walletReading = ChainRouteRun::walletReading;

// A new route needs only a row here. Wallet rows use walletAction for POST and walletReading for
// GET; the other POST rows use action, and the other GET rows are readers.
const ChainRoute routes[] = {
    {"POST", "/api/wallet/open", walletAction, onWallet<&ChainWallet::openWallet>},
    {"POST", "/api/wallet/create", walletAction, onWallet<&ChainWallet::createWallet>},
    {"POST", "/api/wallet/restore", walletAction, onWallet<&ChainWallet::restoreWallet>},
    {"POST", "/api/wallet/replace", walletAction, onWallet<&ChainWallet::replaceWallet>},
    {"POST", "/api/wallet/words", walletAction, onWallet<&ChainWallet::showRecoveryWords>},
    {"GET", "/api/wallet/addresses", walletReading, onWallet<&ChainWallet::listAddresses>},
    {"POST", "/api/wallet/addresses", walletAction, onWallet<&ChainWallet::createAddress>},
    {"POST", "/api/wallet/transfer/preview", walletAction, onWallet<&ChainWallet::previewTransfer>},
    {"POST", "/api/wallet/transfer/confirm", walletAction, onWallet<&ChainWallet::confirmTransfer>},
    {"GET", "/api/wallet/transfers", walletReading, onWallet<&ChainWallet::listTransfers>},
    {"GET", "/api/wallet/transfers.csv", walletReading, onWallet<&ChainWallet::exportTransfers>},
    {"POST", "/api/mining/start", action, onRuntime<&RuntimeState::startMining>},
    {"POST", "/api/mining/stop", action, onRuntime<&RuntimeState::stopMining>},
    {"POST", "/api/mining/threads", action, onRuntime<&RuntimeState::changeMiningThreads>},
    {"GET", "/api/node", ChainRouteRun::quickReader, onNodeCare<&NodeCare::serveNode>},
    {"POST", "/api/node/settings", action, onNodeCare<&NodeCare::changeSettings>},
    {"GET", "/api/history", ChainRouteRun::quickReader, onRuntime<&RuntimeState::serveHistory>},
    {"GET", "/api/logs", ChainRouteRun::reader, onRuntime<&RuntimeState::serveEngineLogs>},
    {"GET", "/api/notices", ChainRouteRun::quickReader, onNotices<&ChainNotices::serveNotices>},
};

}  // namespace

// The span points into the static table, so it stays valid for the whole run.
std::span<const ChainRoute> chainRoutes() { return routes; }

// The first three kinds hand the handler to RuntimeState, which decides how to run it. Readers
// skip that step and are called at once with the runtime.
void runChainRoute(const ChainRoute& route, RuntimeState& runtime, http::Request& request, http::Response& response) {
  switch (route.run) {
    case ChainRouteRun::action:
      return runtime.runAction(route.work, request, response);
    case ChainRouteRun::walletAction:
      return runtime.runWalletAction(route.work, request, response);
    case ChainRouteRun::walletReading:
      return runtime.runWalletReading(route.work, request, response);
    case ChainRouteRun::reader:
    case ChainRouteRun::quickReader:
      return route.work(runtime, request, response);
  }
}

// A handler marked quickReader is declared never to block, so one that may wait has to take
// another kind, as the log route does with reader.
http::Blocking chainRouteBlocking(const ChainRoute& route) {
  return route.run == ChainRouteRun::quickReader ? http::Blocking::never : http::Blocking::mayBlock;
}

}  // namespace lanvex
