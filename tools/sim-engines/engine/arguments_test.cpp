#include "engine/arguments.h"

#include <algorithm>
#include <optional>

#include <gtest/gtest.h>

namespace lanvex::sim {
namespace {

using Arguments = std::vector<std::string>;

const Arguments nodeLine = {"--data-dir",
                            "/data/chain",
                            "--p2p-bind-ip",
                            "0.0.0.0",
                            "--p2p-bind-port",
                            "18080",
                            "--rpc-bind-ip",
                            "127.0.0.1",
                            "--rpc-bind-port",
                            "41000",
                            "--rpc-login",
                            "lanvex:pa:ss",
                            "--no-zmq",
                            "--confirm-external-bind",
                            "--non-interactive",
                            "--add-priority-node",
                            "seed1.example:18080",
                            "--add-priority-node",
                            "10.0.0.2:18080"};

const Arguments walletLine = {
    "--wallet-dir", "/data/wallet",  "--daemon-address", "127.0.0.1:41000",   "--daemon-login",
    "lanvex:node",  "--rpc-bind-ip", "127.0.0.1",        "--rpc-bind-port",   "41001",
    "--rpc-login",  "lanvex:wallet", "--trusted-daemon", "--non-interactive", "--no-initial-sync"};

Arguments without(Arguments line, std::size_t index, std::size_t count) {
  line.erase(line.begin() + static_cast<std::ptrdiff_t>(index),
             line.begin() + static_cast<std::ptrdiff_t>(index + count));
  return line;
}

Arguments with(Arguments line, std::initializer_list<std::string> extra) {
  line.insert(line.end(), extra);
  return line;
}

TEST(EngineArguments, ReadsTheLaunchersCommandLines) {
  const Result<EngineArguments> node = parseEngineArguments(nodeLine);
  ASSERT_TRUE(node) << node.error().message;
  const NodeArguments& n = std::get<NodeArguments>(*node);
  EXPECT_EQ(n.dataDirectory, "/data/chain");
  EXPECT_EQ(n.p2pBindAddress, "0.0.0.0");
  EXPECT_EQ(n.p2pPort, 18080);
  EXPECT_EQ(n.rpcPort, 41000);
  EXPECT_EQ(n.rpcLogin.username, "lanvex");
  EXPECT_EQ(n.rpcLogin.password, "pa:ss");
  EXPECT_EQ(n.priorityNodes, (std::vector<std::string>{"seed1.example:18080", "10.0.0.2:18080"}));

  Arguments reordered = walletLine;  // the flags without values first
  std::rotate(reordered.begin(), reordered.begin() + 12, reordered.end());
  const Result<EngineArguments> wallet = parseEngineArguments(reordered);
  ASSERT_TRUE(wallet) << wallet.error().message;
  const WalletArguments& w = std::get<WalletArguments>(*wallet);
  EXPECT_EQ(w.walletDirectory, "/data/wallet");
  EXPECT_EQ(w.daemonAddress, "127.0.0.1:41000");
  EXPECT_EQ(w.daemonLogin.password, "node");
  EXPECT_EQ(w.rpcPort, 41001);
  EXPECT_EQ(w.rpcLogin.password, "wallet");

  EXPECT_TRUE(std::holds_alternative<HelpRequest>(*parseEngineArguments({"--help"})));
  EXPECT_TRUE(std::holds_alternative<HelpRequest>(*parseEngineArguments(with(nodeLine, {"-h"}))));
}

TEST(EngineArguments, TakesTheNodesOptionalPruningAndLimits) {
  const struct {
    const char* name;
    Arguments extra;
    bool prune;
    std::optional<std::uint64_t> up;
    std::optional<std::uint64_t> down;
  } cases[] = {
      {"none", {}, false, std::nullopt, std::nullopt},
      {"pruning alone", {"--prune-blockchain"}, true, std::nullopt, std::nullopt},
      {"upload limit", {"--limit-rate-up", "16"}, false, 16, std::nullopt},
      {"all three", {"--limit-rate-down", "1000000", "--prune-blockchain", "--limit-rate-up", "2048"}, true, 2048, 1000000},
      {"leading zeros and zero", {"--limit-rate-up", "0100", "--limit-rate-down", "0"}, false, 100, 0},
      {"largest", {"--limit-rate-up", "9223372036854775807"}, false, 9223372036854775807u, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Arguments line = nodeLine;
    line.insert(line.begin() + 4, c.extra.begin(), c.extra.end());  // among the other flags
    const Result<EngineArguments> parsed = parseEngineArguments(line);
    ASSERT_TRUE(parsed) << parsed.error().message;
    const NodeArguments& node = std::get<NodeArguments>(*parsed);
    EXPECT_EQ(node.pruneBlockchain, c.prune);
    EXPECT_EQ(node.limitRateUp, c.up);
    EXPECT_EQ(node.limitRateDown, c.down);
    EXPECT_EQ(node.priorityNodes.size(), 2u);
  }
}

TEST(EngineArguments, RefusesEverythingElseNamingTheProblem) {
  const struct {
    const char* name;
    Arguments line;
    const char* message;
  } cases[] = {
      {"nothing", {}, "missing --data-dir (node engine) or --wallet-dir (wallet engine)"},
      {"both engines", with(nodeLine, {"--wallet-dir", "/w"}),
       "give either --data-dir (node engine) or --wallet-dir (wallet engine), not both"},
      {"unknown flag", with(nodeLine, {"--bogus"}), "unknown argument \"--bogus\" for the node engine"},
      {"wallet flag to the node", with(nodeLine, {"--trusted-daemon"}),
       "unknown argument \"--trusted-daemon\" for the node engine"},
      {"stray value", with(walletLine, {"extra"}), "unknown argument \"extra\" for the wallet engine"},
      {"missing flag", without(nodeLine, 12, 1), "missing --no-zmq"},
      {"missing login", without(walletLine, 10, 2), "missing --rpc-login"},
      {"flag twice", with(walletLine, {"--no-initial-sync"}), "--no-initial-sync is given more than once"},
      {"value missing at the end", with(without(walletLine, 10, 2), {"--rpc-login"}), "--rpc-login needs a value"},
      {"port zero", with(without(nodeLine, 8, 2), {"--rpc-bind-port", "0"}),
       "--rpc-bind-port must be a port number from 1 to 65535, got \"0\""},
      {"port too large", with(without(nodeLine, 4, 2), {"--p2p-bind-port", "65536"}),
       "--p2p-bind-port must be a port number from 1 to 65535, got \"65536\""},
      {"host name as address", with(without(nodeLine, 6, 2), {"--rpc-bind-ip", "localhost"}),
       "--rpc-bind-ip must be an IP address, got \"localhost\""},
      {"login without password", with(without(nodeLine, 10, 2), {"--rpc-login", "lanvex"}),
       "--rpc-login must be user:password"},
      {"seed without port", with(nodeLine, {"--add-priority-node", "seed.example"}),
       "--add-priority-node must be host:port, got \"seed.example\""},
      {"daemon without port", with(without(walletLine, 2, 2), {"--daemon-address", "127.0.0.1"}),
       "--daemon-address must be host:port, got \"127.0.0.1\""},
      // Bad limits in the words of the real family's option parser.
      {"limit in words", with(nodeLine, {"--limit-rate-up", "fast"}),
       "the argument ('fast') for option '--limit-rate-up' is invalid"},
      {"limit with a fraction", with(nodeLine, {"--limit-rate-down", "1.5"}),
       "the argument ('1.5') for option '--limit-rate-down' is invalid"},
      {"limit with a unit", with(nodeLine, {"--limit-rate-down", "512kB"}),
       "the argument ('512kB') for option '--limit-rate-down' is invalid"},
      {"negative limit", with(nodeLine, {"--limit-rate-up", "-1"}),
       "the argument ('-1') for option '--limit-rate-up' is invalid"},
      {"empty limit", with(nodeLine, {"--limit-rate-up", ""}), "the argument ('') for option '--limit-rate-up' is invalid"},
      {"limit beyond 64 bits signed", with(nodeLine, {"--limit-rate-up", "9223372036854775808"}),
       "the argument ('9223372036854775808') for option '--limit-rate-up' is invalid"},
      {"limit without its value", with(nodeLine, {"--limit-rate-down"}), "--limit-rate-down needs a value"},
      {"limit twice", with(nodeLine, {"--limit-rate-up", "16", "--limit-rate-up", "32"}),
       "--limit-rate-up is given more than once"},
      {"pruning twice", with(nodeLine, {"--prune-blockchain", "--prune-blockchain"}),
       "--prune-blockchain is given more than once"},
      {"pruning with a value", with(nodeLine, {"--prune-blockchain", "1"}), "unknown argument \"1\" for the node engine"},
      {"pruning asked of the wallet", with(walletLine, {"--prune-blockchain"}),
       "unknown argument \"--prune-blockchain\" for the wallet engine"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<EngineArguments> parsed = parseEngineArguments(c.line);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().message, c.message);
  }
}

}  // namespace
}  // namespace lanvex::sim
