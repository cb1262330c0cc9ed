// A dashboard server for load measurements: the chain dashboard's protections, the page route
// and a token-guarded status route answering a small status record. Prints
// "PORT <port> TOKEN <token> BODYBYTES <bytes>" once it serves, and stops at the end of its
// standard input or at an interrupt or terminate signal.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/json/object.hpp>

#include "http/protections.h"
#include "http/responses.h"
#include "http/router.h"
#include "http/server.h"
#include "util/one_shot_signal.h"
#include "util/random_secret.h"

namespace {

// About 250 bytes of a chain's status record, as a synchronised node with an open wallet reports it.
boost::json::object sampleStatus() {
  boost::json::object status;
  status["chainName"] = "Benchmark Chain";
  status["ticker"] = "BNC";
  status["state"] = "Node ready";
  status["height"] = 3214567;
  status["targetHeight"] = 3214567;
  status["peers"] = 12;
  status["synchronized"] = true;
  status["walletExists"] = true;
  status["walletOpen"] = true;
  status["balance"] = 1234567890123;
  status["unlockedBalance"] = 1200000000000;
  status["mining"] = false;
  status["hashRate"] = 0.0;
  return status;
}

}  // namespace

int main() {
  auto token = lanvex::randomSecret(32);
  if (!token) {
    std::cerr << "random token: " << token.error().message << '\n';
    return 1;
  }

  const boost::json::object status = sampleStatus();
  lanvex::http::Router router;
  router.handle("GET", "/", [](lanvex::http::Request&, lanvex::http::Response& response) {
    lanvex::http::serveEmbedded(response, "ui/index.html", "text/html; charset=utf-8");
  });
  router.handle("GET", "/api/status",
                lanvex::http::authorized(*token, [status](lanvex::http::Request&, lanvex::http::Response& response) {
                  lanvex::http::writeJSON(response, 200, status);
                }),
                lanvex::http::Blocking::never);
  lanvex::http::RouteSet routes = lanvex::http::routeSet(std::move(router), lanvex::http::chainSecurityWrapper);

  auto server = lanvex::http::Server::listen("127.0.0.1", 0);
  if (!server) {
    std::cerr << server.error().message << '\n';
    return 1;
  }

  auto stop = std::make_shared<lanvex::OneShotSignal>();
  boost::asio::io_context signalContext;
  boost::asio::signal_set signals(signalContext, SIGINT, SIGTERM);
  signals.async_wait([stop](const boost::system::error_code& error, int) {
    if (!error) stop->raise();
  });
  std::thread signalThread([&signalContext] { signalContext.run(); });
  // Detached: a read blocked on a terminal or pipe cannot be cancelled, and the process ends anyway.
  std::thread([stop] {
    char discard[256];
    while (std::fread(discard, 1, sizeof discard, stdin) > 0) {
    }
    stop->raise();
  }).detach();

  const lanvex::Status serving = (*server)->start(std::move(routes), [](const std::string& error) { std::cerr << "serving stopped: " << error << '\n'; });
  if (!serving) {
    std::cerr << serving.error().message << '\n';
    signalContext.stop();
    signalThread.join();
    return 1;
  }
  lanvex::http::Response sample;
  lanvex::http::writeJSON(sample, 200, status);
  std::cout << "PORT " << (*server)->port() << " TOKEN " << *token << " BODYBYTES " << sample.body.size() << std::endl;

  stop->wait();
  const bool finished = (*server)->shutdown();
  signalContext.stop();
  signalThread.join();
  return finished ? 0 : 1;
}
