#include "engine/node_engine.h"

#include <cstdio>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "engine/disk_fill.h"
#include "engine/engine_lifecycle.h"
#include "engine/engine_log.h"
#include "engine/node_ledger.h"
#include "engine/node_service.h"
#include "engine/rpc_endpoint.h"
#include "platform/private_directories.h"

namespace lanvex::sim {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

constexpr std::chrono::milliseconds tickPeriod{50};

int setupFailure(const std::string& message) {
  std::fprintf(stderr, "simulated node engine: %s\n", message.c_str());
  return 1;
}

// Holds the P2P port the way a node does, so that another program sees it taken. Peers are
// simulated, so nobody is ever accepted.
Status listenForPeers(tcp::acceptor& acceptor, const NodeArguments& arguments) {
  boost::system::error_code error;
  const tcp::endpoint endpoint(asio::ip::make_address(arguments.p2pBindAddress, error), arguments.p2pPort);
  if (!error) acceptor.open(endpoint.protocol(), error);
  if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
  if (!error) acceptor.bind(endpoint, error);
  if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) {
    return Error{"cannot listen for peers on " + arguments.p2pBindAddress + ":" + std::to_string(arguments.p2pPort) +
                 ": " + error.message()};
  }
  return {};
}

}  // namespace

int runNodeEngine(const NodeArguments& arguments, double timeScale) {
  if (const Status created = createPrivateDirectories(arguments.dataDirectory); !created) {
    return setupFailure(created.error().message);
  }
  Result<NodeLedger> ledger = loadNodeLedger(arguments.dataDirectory);
  if (!ledger) return setupFailure(ledger.error().message);

  EngineLifecycle lifecycle(EngineRole::node);
  const SimulatedClock clock(timeScale);
  NodeService service(clock, std::move(*ledger), arguments.dataDirectory);
  // Like a real node, it prunes before it serves anything, and a database it cannot bring to its
  // height ends it at the start.
  if (arguments.pruneBlockchain) {
    if (const Status pruned = service.prune(); !pruned) return setupFailure(pruned.error().message);
  }
  if (const Status written = service.writeDatabase(); !written) return setupFailure(written.error().message);

  asio::io_context io;
  tcp::acceptor peers(io);
  if (const Status listening = listenForPeers(peers, arguments); !listening) {
    return setupFailure(listening.error().message);
  }
  Result<std::unique_ptr<HttpServer>> rpc = serveRpc(
      arguments.rpcBindAddress, arguments.rpcPort, arguments.rpcLogin,
      [&service](std::string_view target, std::string_view body, const Faults& faults) {
        return service.handle(target, body, faults);
      },
      lifecycle);
  if (!rpc) return setupFailure(rpc.error().message);

  char scale[32];
  std::snprintf(scale, sizeof scale, "%g", timeScale);
  logLine("simulated node engine started: RPC on " + arguments.rpcBindAddress + ":" +
          std::to_string(arguments.rpcPort) + ", P2P on " + arguments.p2pBindAddress + ":" +
          std::to_string(arguments.p2pPort) + ", time scale " + scale);
  for (const std::string& node : arguments.priorityNodes) logLine("priority node " + node);
  if (arguments.limitRateUp) logLine("Set limit-up to " + std::to_string(*arguments.limitRateUp) + " kB/s");
  if (arguments.limitRateDown) logLine("Set limit-down to " + std::to_string(*arguments.limitRateDown) + " kB/s");

  int exitStatus = 0;
  {
    const std::jthread ticker([&] {
      Faults faults;
      DiskFill fill(arguments.dataDirectory);
      while (!lifecycle.stopWithin(tickPeriod)) {
        // The switches that set the chain's pace are read as often as the clock ticks; a flag file
        // that cannot be read leaves them as they were.
        if (Result<Faults> current = readFaults(EngineRole::node)) faults = std::move(*current);
        service.advance(faults);
        Status written = service.writeDatabase();
        if (written) written = fill.advance(faults.fillBytesPerSecond, DiskFill::Clock::now());
        if (!written) {
          // A real node whose database cannot grow gives up.
          logLine("cannot write to the data directory, stopping: " + written.error().message);
          exitStatus = 1;
          lifecycle.requestStop();
        }
      }
    });
    lifecycle.waitForStop();
  }
  rpc->reset();
  if (const Status saved = service.save(); !saved) logLine("cannot save the ledger: " + saved.error().message);
  logLine("simulated node engine stopped");
  return exitStatus;
}

}  // namespace lanvex::sim
