#include "engine/arguments.h"

#include <algorithm>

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
