// The simulated engines' command lines: exactly the arguments the launcher passes to a chain's
// node engine and wallet engine. Which engine runs follows from the arguments themselves:
// --data-dir makes the node engine, --wallet-dir the wallet engine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "util/result.h"

namespace lanvex::sim {

// A "user:password" login as given to --rpc-login and --daemon-login.
struct Login {
  std::string username;
  std::string password;
};

struct NodeArguments {
  std::string dataDirectory;
  std::string p2pBindAddress;
  unsigned short p2pPort = 0;
  std::string rpcBindAddress;
  unsigned short rpcPort = 0;
  Login rpcLogin;
  std::vector<std::string> priorityNodes;  // "host:port", in the order given
  bool pruneBlockchain = false;
  std::optional<std::uint64_t> limitRateUp;    // kB/s
  std::optional<std::uint64_t> limitRateDown;  // kB/s
};

struct WalletArguments {
  std::string walletDirectory;
  std::string daemonAddress;  // "host:port" of the node engine's RPC
  Login daemonLogin;
  std::string rpcBindAddress;
  unsigned short rpcPort = 0;
  Login rpcLogin;
};

struct HelpRequest {};

using EngineArguments = std::variant<HelpRequest, NodeArguments, WalletArguments>;

// Reads the arguments after the program name. --help or -h anywhere asks for the usage text;
// otherwise every flag of the chosen engine must be present once (--add-priority-node any number
// of times; the node's --prune-blockchain, --limit-rate-up and --limit-rate-down at most once),
// and an unknown, repeated or incomplete argument or a bad value is an error naming it.
Result<EngineArguments> parseEngineArguments(const std::vector<std::string>& arguments);

// The --help text: both command lines, how the engine is chosen, and the fault switches.
std::string usageText(std::string_view programName);

}  // namespace lanvex::sim
