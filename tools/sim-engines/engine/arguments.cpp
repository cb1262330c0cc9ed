#include "engine/arguments.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <span>

#include "engine/faults.h"
#include "engine/node_state.h"
#include "engine/simulated_clock.h"
#include "util/net_text.h"
#include "util/text.h"

namespace lanvex::sim {
namespace {

enum class Occurs { once, atMostOnce, anyNumberOfTimes };

struct FlagRule {
  std::string_view name;
  bool takesValue;
  Occurs occurs = Occurs::once;
};

constexpr FlagRule nodeFlags[] = {
    {"--data-dir", true},
    {"--p2p-bind-ip", true},
    {"--p2p-bind-port", true},
    {"--rpc-bind-ip", true},
    {"--rpc-bind-port", true},
    {"--rpc-login", true},
    {"--no-zmq", false},
    {"--confirm-external-bind", false},
    {"--non-interactive", false},
    {"--add-priority-node", true, Occurs::anyNumberOfTimes},
    {"--prune-blockchain", false, Occurs::atMostOnce},
    {"--limit-rate-up", true, Occurs::atMostOnce},
    {"--limit-rate-down", true, Occurs::atMostOnce},
};

constexpr FlagRule walletFlags[] = {
    {"--wallet-dir", true},      {"--daemon-address", true},   {"--daemon-login", true},
    {"--rpc-bind-ip", true},     {"--rpc-bind-port", true},    {"--rpc-login", true},
    {"--trusted-daemon", false}, {"--non-interactive", false}, {"--no-initial-sync", false},
};

// The values given for each flag, in order; a flag without a value has one empty entry per use.
using FlagValues = std::map<std::string_view, std::vector<std::string>, std::less<>>;

Result<FlagValues> collect(const std::vector<std::string>& arguments, std::span<const FlagRule> rules,
                           std::string_view engine) {
  FlagValues values;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    const auto rule = std::find_if(rules.begin(), rules.end(), [&](const FlagRule& r) { return r.name == argument; });
    if (rule == rules.end()) {
      return Error{"unknown argument " + quoted(argument) + " for the " + std::string(engine) + " engine"};
    }
    std::vector<std::string>& given = values[rule->name];
    if (!given.empty() && rule->occurs != Occurs::anyNumberOfTimes) {
      return Error{std::string(rule->name) + " is given more than once"};
    }
    if (!rule->takesValue) {
      given.emplace_back();
      continue;
    }
    if (index + 1 == arguments.size()) return Error{std::string(rule->name) + " needs a value"};
    given.push_back(arguments[++index]);
  }
  for (const FlagRule& rule : rules) {
    if (rule.occurs == Occurs::once && !values.contains(rule.name)) return Error{"missing " + std::string(rule.name)};
  }
  return values;
}

const std::string& single(const FlagValues& values, std::string_view flag) { return values.find(flag)->second.front(); }

Result<unsigned short> portValue(const FlagValues& values, std::string_view flag) {
  std::uint64_t port = 0;
  if (!parseDecimal(single(values, flag), port) || port < 1 || port > 65535) {
    return Error{std::string(flag) + " must be a port number from 1 to 65535, got " + quoted(single(values, flag))};
  }
  return static_cast<unsigned short>(port);
}

Result<std::string> addressValue(const FlagValues& values, std::string_view flag) {
  const std::string& address = single(values, flag);
  if (!parseIpAddress(address)) return Error{std::string(flag) + " must be an IP address, got " + quoted(address)};
  return address;
}

Result<Login> loginValue(const FlagValues& values, std::string_view flag) {
  const std::string& login = single(values, flag);
  const std::size_t colon = login.find(':');
  if (colon == std::string::npos || colon == 0) return Error{std::string(flag) + " must be user:password"};
  return Login{login.substr(0, colon), login.substr(colon + 1)};
}

Status hostPortValue(std::string_view flag, std::string_view text) {
  const Result<std::pair<std::string, std::string>> parts = splitHostPort(text);
  std::uint64_t port = 0;
  if (!parts || parts->first.empty() || !parseDecimal(parts->second, port) || port < 1 || port > 65535) {
    return Error{std::string(flag) + " must be host:port, got " + quoted(text)};
  }
  return {};
}

// A rate limit in kB/s, absent when not given. A bad one is refused in the words of the option
// parser of the real engine family, whose limits are signed 64-bit numbers (there -1 stands for
// the default, which the launcher never asks for: only digits are taken here).
Result<std::optional<std::uint64_t>> limitValue(const FlagValues& values, std::string_view flag) {
  if (!values.contains(flag)) return std::optional<std::uint64_t>();
  const std::string& text = single(values, flag);
  std::uint64_t limit = 0;
  if (!parseDecimal(text, limit) || limit > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return Error{"the argument ('" + text + "') for option '" + std::string(flag) + "' is invalid"};
  }
  return std::optional<std::uint64_t>(limit);
}

Status nonEmpty(const FlagValues& values, std::string_view flag) {
  if (single(values, flag).empty()) return Error{std::string(flag) + " must not be empty"};
  return {};
}

Result<EngineArguments> nodeArguments(const std::vector<std::string>& arguments) {
  const Result<FlagValues> values = collect(arguments, nodeFlags, "node");
  if (!values) return values.error();
  NodeArguments node;
  if (Status status = nonEmpty(*values, "--data-dir"); !status) return status.error();
  node.dataDirectory = single(*values, "--data-dir");
  const Result<std::string> p2pAddress = addressValue(*values, "--p2p-bind-ip");
  if (!p2pAddress) return p2pAddress.error();
  node.p2pBindAddress = *p2pAddress;
  const Result<unsigned short> p2pPort = portValue(*values, "--p2p-bind-port");
  if (!p2pPort) return p2pPort.error();
  node.p2pPort = *p2pPort;
  const Result<std::string> rpcAddress = addressValue(*values, "--rpc-bind-ip");
  if (!rpcAddress) return rpcAddress.error();
  node.rpcBindAddress = *rpcAddress;
  const Result<unsigned short> rpcPort = portValue(*values, "--rpc-bind-port");
  if (!rpcPort) return rpcPort.error();
  node.rpcPort = *rpcPort;
  const Result<Login> login = loginValue(*values, "--rpc-login");
  if (!login) return login.error();
  node.rpcLogin = *login;
  if (const auto seeds = values->find("--add-priority-node"); seeds != values->end()) {
    for (const std::string& seed : seeds->second) {
      if (Status status = hostPortValue("--add-priority-node", seed); !status) return status.error();
      node.priorityNodes.push_back(seed);
    }
  }
  node.pruneBlockchain = values->contains("--prune-blockchain");
  const Result<std::optional<std::uint64_t>> up = limitValue(*values, "--limit-rate-up");
  if (!up) return up.error();
  node.limitRateUp = *up;
  const Result<std::optional<std::uint64_t>> down = limitValue(*values, "--limit-rate-down");
  if (!down) return down.error();
  node.limitRateDown = *down;
  return EngineArguments(std::move(node));
}

Result<EngineArguments> walletArguments(const std::vector<std::string>& arguments) {
  const Result<FlagValues> values = collect(arguments, walletFlags, "wallet");
  if (!values) return values.error();
  WalletArguments wallet;
  if (Status status = nonEmpty(*values, "--wallet-dir"); !status) return status.error();
  wallet.walletDirectory = single(*values, "--wallet-dir");
  wallet.daemonAddress = single(*values, "--daemon-address");
  if (Status status = hostPortValue("--daemon-address", wallet.daemonAddress); !status) return status.error();
  const Result<Login> daemonLogin = loginValue(*values, "--daemon-login");
  if (!daemonLogin) return daemonLogin.error();
  wallet.daemonLogin = *daemonLogin;
  const Result<std::string> rpcAddress = addressValue(*values, "--rpc-bind-ip");
  if (!rpcAddress) return rpcAddress.error();
  wallet.rpcBindAddress = *rpcAddress;
  const Result<unsigned short> rpcPort = portValue(*values, "--rpc-bind-port");
  if (!rpcPort) return rpcPort.error();
  wallet.rpcPort = *rpcPort;
  const Result<Login> login = loginValue(*values, "--rpc-login");
  if (!login) return login.error();
  wallet.rpcLogin = *login;
  return EngineArguments(std::move(wallet));
}

}  // namespace

Result<EngineArguments> parseEngineArguments(const std::vector<std::string>& arguments) {
  const auto has = [&](std::string_view flag) {
    return std::find(arguments.begin(), arguments.end(), flag) != arguments.end();
  };
  if (has("--help") || has("-h")) return EngineArguments(HelpRequest{});
  const bool node = has("--data-dir");
  const bool wallet = has("--wallet-dir");
  if (node && wallet) return Error{"give either --data-dir (node engine) or --wallet-dir (wallet engine), not both"};
  if (node) return nodeArguments(arguments);
  if (wallet) return walletArguments(arguments);
  return Error{"missing --data-dir (node engine) or --wallet-dir (wallet engine)"};
}

std::string usageText(std::string_view programName) {
  std::string text = R"(Usage:
  {program} --data-dir DIR --p2p-bind-ip IP --p2p-bind-port PORT --rpc-bind-ip IP
      --rpc-bind-port PORT --rpc-login USER:PASSWORD --no-zmq --confirm-external-bind
      --non-interactive [--add-priority-node HOST:PORT]... [--prune-blockchain]
      [--limit-rate-up KBPS] [--limit-rate-down KBPS]
  {program} --wallet-dir DIR --daemon-address HOST:PORT --daemon-login USER:PASSWORD
      --rpc-bind-ip IP --rpc-bind-port PORT --rpc-login USER:PASSWORD --trusted-daemon
      --non-interactive --no-initial-sync

A simulated chain engine for tests and the demo: it accepts exactly the command lines the
launcher gives a chain's engines and serves their RPC calls behind HTTP Digest authentication
(MD5, qop auth) with the --rpc-login credentials.

Which engine runs follows from the arguments, whatever the program is called: --data-dir makes
it the node engine, --wallet-dir the wallet engine. So one binary serves both of a chain's engine
names: copy it to each (bin/simnoded, bin/simwalletd); a symbolic link will not do, because the
launcher counts an engine that is a link as missing. Every flag shown must be given once, in any
order; --add-priority-node any number of times, the ones in brackets after it at most once.
Unknown, missing or repeated arguments and a limit that is not a whole number end it with status
2; a port it cannot bind or a data directory it cannot write, with status 1.

The node simulates peers arriving, a height climbing to the network's, and mining at 60 hashes
per second per thread, one thread finding a block of 2 coins about every 30 s. Like a real node
it refuses a mining request with HTTP 200 and a "status" text other than "OK": "BUSY" before it
is synchronised, "Failed, wrong address", "Failed, too many threads relative to CPU cores.",
"Already mining", and "Mining never started" for a stop while not mining. It reports
target_height 0 before a peer has announced a height and once it is synchronised, and target,
the network's block time (60 s). It keeps its height and the chain's transactions (mined
rewards, transfers in blocks and the pool, which the next block includes) in DIR/sim-node.json.
Its blockchain database, DIR/lmdb/data.mdb, grows by {fullBytes} bytes a block (a fresh node's
synchronised chain makes a few MiB), written out so that it takes room on the disk; get_info
reports its size as database_size. --prune-blockchain prunes it
in place at the start, to a third, after which it grows by {prunedBytes} bytes a block; a pruned
copy stays pruned when the node starts again without the flag. The node logs each limit it is
given as "Set limit-up to KBPS kB/s" and "Set limit-down to KBPS kB/s". When its data directory
cannot take a write (a full disk), it logs why and exits with status 1.
The wallet keeps each wallet in DIR as NAME.keys (a salted password hash, never the password)
and NAME.subaddresses (their labels), and reads and relays transactions through the node's
private calls /sim_transactions and /sim_submit, with the --daemon-login credentials. Wallets
on one node pay each other: transfer, sweep_all and relay_tx, fees by weight and priority (1..4:
x1, x5, x25, x1000), at most 16 inputs per transaction. Mined rewards unlock 60 blocks after
their block, other outputs after 10 confirmations.

Environment:
  {timeScale}=FACTOR        simulated time runs FACTOR times as fast (default 1:
                                      a fresh node synchronises in about 30 s; 30 makes
                                      that about 1 s)

Fault switches, ROLE being NODE or WALLET, so one environment can steer both engines:
  LANVEX_SIM_ROLE_NEVER_READY=1       the readiness call always fails with an error
                                      (node: /get_info, wallet: get_version)
  LANVEX_SIM_ROLE_IGNORE_STOP=1       /stop_daemon or stop_wallet, SIGINT and SIGTERM are
                                      acknowledged but the engine keeps running
  LANVEX_SIM_ROLE_EXIT_AFTER=SECONDS  exit on its own SECONDS after starting (a fraction is
  LANVEX_SIM_ROLE_EXIT_STATUS=N       fine) with status N (default 1), as a crash would
  LANVEX_SIM_ROLE_ERROR_CALLS=LIST    answer the listed calls (comma-separated, such as
                                      get_info,start_mining or open_wallet; * for all) with
                                      a JSON-RPC error object
  LANVEX_SIM_ROLE_GARBAGE_CALLS=LIST  answer the listed calls with a body that is not JSON
  LANVEX_SIM_ROLE_DELAY_MS=N          wait N milliseconds before every authenticated answer
  LANVEX_SIM_ROLE_DELAY_CALLS=LIST    wait only before the listed calls (as above); the
                                      call is still carried out once the wait is over
  LANVEX_SIM_ROLE_DETACH=1            leave a copy running in the background and exit at
                                      once with status 0, as an engine told to detach does
  LANVEX_SIM_NODE_CORES=N             the node judges threads_count against N processors
                                      instead of this computer's
  LANVEX_SIM_NODE_HOLD_POOL=1         no block includes the pool: transfers stay pending
                                      until the switch is off again
  LANVEX_SIM_NODE_BLOCK_SECONDS=S     a network block every S simulated seconds (default
                                      60; 0.5 with a time scale of 30 makes 60 blocks pass
                                      in a second)
  LANVEX_SIM_NODE_FILL_BYTES_PER_SECOND=N  append N zero bytes a second of real time
                                      (in steps of a tenth of a second at most) to
                                      DIR/fill.bin, to run its disk full; 0 stops
  LANVEX_SIM_WALLET_BLANK_KEY=1       query_key succeeds with an empty key
  LANVEX_SIM_WALLET_SEEDED_TRANSFERS=N  N made-up old transfers (mined rewards and payments
                                      received, history only) lead the open wallet's
                                      get_transfers "in" list
  {faultFile}=PATH          a flag file of NAME=VALUE lines with the names above, read
                                      again on every request and every 50 ms; its settings
                                      win over the environment and an empty value turns a
                                      switch off, so a test can change them while the engine
                                      runs
)";
  const auto replaceAll = [&text](std::string_view placeholder, std::string_view value) {
    for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at)) {
      text.replace(at, placeholder.size(), value);
      at += value.size();
    }
  };
  replaceAll("{program}", programName);
  replaceAll("{timeScale}", timeScaleVariable);
  replaceAll("{faultFile}", faultFileVariable);
  replaceAll("{fullBytes}", std::to_string(NodeState::fullBytesPerBlock));
  replaceAll("{prunedBytes}", std::to_string(NodeState::prunedBytesPerBlock));
  return text;
}

}  // namespace lanvex::sim
