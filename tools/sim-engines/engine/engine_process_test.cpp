// The simulated engines as the launcher meets them: real processes on free loopback ports,
// started with the launcher's command lines and driven through the launcher's Digest client.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#if defined(__linux__)
#include <sys/mount.h>
#endif

#include "engine/node_state.h"
#include "platform/private_file.h"
#include "platform/process.h"
#include "platform/test_environment.h"
#include "rpc/digest_client.h"
#include "rpc/request_body.h"
#include "rpc/rpc_decode.h"
#include "util/json_write.h"

namespace lanvex {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::json::object;
using namespace std::chrono_literals;

// Fast enough that a fresh node synchronises in about a second.
constexpr const char* fastTime = "LANVEX_SIM_TIME_SCALE=30";
// Network blocks every half simulated second: 60 blocks pass in about a second.
constexpr const char* quickBlocks = "LANVEX_SIM_NODE_BLOCK_SECONDS=0.5";
const std::string nodePassword = "node-secret";
const std::string walletPassword = "wallet-secret";

unsigned short freePort() {
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return acceptor.local_endpoint().port();
}

bool portTaken(unsigned short port) {
  asio::io_context io;
  tcp::acceptor acceptor(io);
  boost::system::error_code error;
  acceptor.open(tcp::v4(), error);
  acceptor.bind(tcp::endpoint(asio::ip::address_v4::any(), port), error);
  return static_cast<bool>(error);
}

// Polls `condition` every 50 ms for up to `limit`; answers whether it came true.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 15s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

std::string readText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// 0 while the file is missing.
std::uintmax_t fileSize(const std::filesystem::path& path) {
  std::error_code missing;
  const std::uintmax_t size = std::filesystem::file_size(path, missing);
  return missing ? 0 : size;
}

// A small tmpfs mounted at `folder` for the length of a test, where the machine lets a test mount
// one (Linux, as root); unmounted however the test ends.
class SmallDisk {
 public:
  SmallDisk(std::filesystem::path folder, unsigned megabytes) : folder_(std::move(folder)) {
#if defined(__linux__)
    std::filesystem::create_directories(folder_);
    const std::string options = "size=" + std::to_string(megabytes) + "m";
    mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted_) refusal_ = "cannot mount a tmpfs here: " + std::string(std::strerror(errno));
#else
    (void)megabytes;
    refusal_ = "a small file system is mounted for this test on Linux alone";
#endif
  }

  ~SmallDisk() {
#if defined(__linux__)
    // Lazily, so that it goes even while an engine a failed test left running still writes there.
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
#endif
  }

  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& refusal() const { return refusal_; }
  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
  std::string refusal_;
};

// One simulated engine process, killed and collected when the object goes, so that no engine
// outlives its test.
class EngineProcess {
 public:
  EngineProcess(const std::vector<std::string>& environment, const std::vector<std::string>& arguments,
                const std::filesystem::path& log) {
    // The child inherits the test's switches, set for the length of its start only.
    std::vector<std::unique_ptr<ScopedEnvironmentVariable>> switches;
    for (const std::string& setting : environment) {
      const auto equals = setting.find('=');
      switches.push_back(std::make_unique<ScopedEnvironmentVariable>(setting.substr(0, equals), setting.substr(equals + 1)));
    }
    Result<ChildProcess> started = ChildProcess::start(LANVEX_SIM_ENGINE, arguments, log);
    EXPECT_TRUE(started) << started.error().message;
    if (!started) return;
    child_ = std::move(*started);
    exit_ = std::async(std::launch::async, [this] { return child_->wait(); }).share();
  }

  ~EngineProcess() {
    if (!child_) return;
    child_->kill();
    exit_.wait();
  }

  // How the process ended, if it ends within `limit`.
  std::optional<ProcessExit> exitWithin(std::chrono::milliseconds limit) const {
    if (!child_ || exit_.wait_for(limit) != std::future_status::ready || !exit_.get()) return std::nullopt;
    return *exit_.get();
  }

 private:
  std::optional<ChildProcess> child_;
  std::shared_future<Result<ProcessExit>> exit_;
};

class SimulatedEngines : public ::testing::Test {
 protected:
  void SetUp() override {
    Result<std::filesystem::path> created =
        createPrivateTemporaryDirectory(std::filesystem::temp_directory_path(), "lanvex-sim-");
    ASSERT_TRUE(created) << created.error().message;
    root_ = *created;
    nodeData_ = root_ / "chain";
  }

  void TearDown() override {
    wallet_.reset();
    node_.reset();
    // Windows may still hold a just-ended engine's files for a moment; a leftover folder in the
    // temporary directory harms nothing.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // The launcher's node command line, with `extra` arguments after it.
  std::vector<std::string> nodeLine(const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> line = {
        "--data-dir",      nodeData_.string(),        "--p2p-bind-ip",     "0.0.0.0",
        "--p2p-bind-port", std::to_string(p2pPort_),  "--rpc-bind-ip",     "127.0.0.1",
        "--rpc-bind-port", std::to_string(nodePort_), "--rpc-login",       "lanvex:" + nodePassword,
        "--no-zmq",        "--confirm-external-bind", "--non-interactive", "--add-priority-node",
        "seed.example:18080"};
    line.insert(line.end(), extra.begin(), extra.end());
    return line;
  }

  std::vector<std::string> walletLine(std::string_view folder = "wallet", unsigned short port = 0) const {
    return {"--wallet-dir",     (root_ / folder).string(),
            "--daemon-address", "127.0.0.1:" + std::to_string(nodePort_),
            "--daemon-login",   "lanvex:" + nodePassword,
            "--rpc-bind-ip",    "127.0.0.1",
            "--rpc-bind-port",  std::to_string(port == 0 ? walletPort_ : port),
            "--rpc-login",      "lanvex:" + walletPassword,
            "--trusted-daemon", "--non-interactive",
            "--no-initial-sync"};
  }

  // Starts the node engine, with `extra` arguments after the launcher's, and waits until its RPC
  // answers (an error object counts).
  void startNode(std::vector<std::string> environment = {fastTime}, const std::vector<std::string>& extra = {}) {
    node_.emplace(environment, nodeLine(extra), root_ / "node.log");
    const std::string url = "http://127.0.0.1:" + std::to_string(nodePort_) + "/get_info";
    ASSERT_TRUE(eventually([&] { return nodeClient_.post(url, "{}").ok() || node_->exitWithin(0ms); }));
  }

  // Starts the wallet engine and waits until its RPC answers (an error object counts).
  void startWallet(std::vector<std::string> environment = {fastTime}) {
    wallet_.emplace(environment, walletLine(), root_ / "wallet.log");
    ASSERT_TRUE(eventually([&] {
      return walletClient_.post(walletUrl(), rpcRequestBody("get_version", {})).ok() || wallet_->exitWithin(0ms);
    }));
  }

  Result<object> nodeCall(std::string_view path, const object& params = {}) const {
    return decodeRPC(
        nodeClient_.post("http://127.0.0.1:" + std::to_string(nodePort_) + std::string(path), compactJson(params)));
  }

  // A wallet call's `result` object, from the first wallet engine or the one on `port`. Amounts
  // are read exactly, not through the launcher's decoding into doubles.
  Result<object> walletCall(std::string_view method, const object& params = {}, unsigned short port = 0) const {
    const std::string url = port == 0 ? walletUrl() : "http://127.0.0.1:" + std::to_string(port) + "/json_rpc";
    const Result<std::string> body = walletClient_.post(url, rpcRequestBody(method, params));
    if (!body) return body.error();
    boost::system::error_code error;
    boost::json::value parsed = boost::json::parse(*body, error);
    if (error || !parsed.is_object()) return Error{"not a JSON object"};
    object answer = std::move(parsed.as_object());
    if (const boost::json::value* refusal = answer.if_contains("error")) {
      return Error{std::string(refusal->at("message").as_string())};
    }
    const boost::json::value* result = answer.if_contains("result");
    if (result == nullptr || !result->is_object()) return Error{"no result object"};
    return result->as_object();
  }

  std::string walletUrl() const { return "http://127.0.0.1:" + std::to_string(walletPort_) + "/json_rpc"; }

  // Asks the node to stop and waits for its orderly exit.
  void stopNode() {
    ASSERT_TRUE(nodeCall("/stop_daemon"));
    const std::optional<ProcessExit> exit = node_->exitWithin(10s);
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->succeeded()) << exit->text();
    node_.reset();
  }

  // The node's get_info once it is synchronised and its database has `bytesPerBlock` bytes a block
  // of its height.
  Result<object> settledNodeInfo(std::uint64_t bytesPerBlock) const {
    Result<object> info = Error{"no answer yet"};
    const bool settled = eventually([&] {
      info = nodeCall("/get_info");
      return info && info->at("synchronized").as_bool() &&
             uintValue(info->if_contains("database_size")) == uintValue(info->if_contains("height")) * bytesPerBlock;
    });
    if (!settled) return Error{"not settled: " + (info ? compactJson(*info) : info.error().message)};
    return info;
  }

  std::filesystem::path root_;
  std::filesystem::path nodeData_;
  const unsigned short nodePort_ = freePort();
  const unsigned short walletPort_ = freePort();
  const unsigned short p2pPort_ = freePort();
  const DigestClient nodeClient_{"lanvex", nodePassword, 5s};
  const DigestClient walletClient_{"lanvex", walletPassword, 5s};
  std::optional<EngineProcess> node_;
  std::optional<EngineProcess> wallet_;
};

TEST_F(SimulatedEngines, NodeSynchronizesAndMinesToTheWalletWhoseBalanceUnlocksLater) {
  startNode({fastTime, "LANVEX_SIM_NODE_CORES=4", quickBlocks});
  startWallet();
  EXPECT_TRUE(portTaken(p2pPort_)) << "the node holds its P2P port on all interfaces";

  ASSERT_TRUE(walletCall("get_version"));
  EXPECT_EQ(walletCall("get_address").error().message, "no wallet is open");
  ASSERT_TRUE(
      walletCall("create_wallet", {{"filename", "primary"}, {"password", "wallet pass"}, {"language", "English"}}));
  EXPECT_TRUE(std::filesystem::is_regular_file(root_ / "wallet" / "primary.keys"));
  const Result<object> address = walletCall("get_address");
  ASSERT_TRUE(address) << address.error().message;
  const std::string minerAddress(address->at("address").as_string());

  Result<object> info = Error{};
  ASSERT_TRUE(eventually([&] {
    info = nodeCall("/get_info");
    return info && info->at("synchronized").as_bool();
  }));
  EXPECT_GT(uintValue(info->if_contains("outgoing_connections_count")), 0u);
  EXPECT_GT(uintValue(info->if_contains("height")), 0u);
  EXPECT_EQ(uintValue(info->if_contains("target_height")), 0u) << "a synchronised node reports no target";

  EXPECT_FALSE(nodeCall("/mining_status")->at("active").as_bool());
  const object mining{{"do_background_mining", false},
                      {"ignore_battery", false},
                      {"miner_address", minerAddress},
                      {"threads_count", 4}};
  ASSERT_TRUE(nodeCall("/start_mining", mining));
  const Result<object> status = nodeCall("/mining_status");
  EXPECT_TRUE(status->at("active").as_bool());
  EXPECT_EQ(floatValue(status->if_contains("speed")), 240);

  Result<object> balance = Error{};
  ASSERT_TRUE(eventually([&] {
    balance = walletCall("get_balance", {{"account_index", 0}});
    return balance && uintValue(balance->if_contains("balance")) > 0;
  }));
  ASSERT_TRUE(eventually([&] {
    balance = walletCall("get_balance", {{"account_index", 0}});
    return balance && uintValue(balance->if_contains("unlocked_balance")) > 0;
  }));
  EXPECT_LT(uintValue(balance->if_contains("unlocked_balance")), uintValue(balance->if_contains("balance")))
      << "the newest blocks are still locked";

  EXPECT_EQ(nodeCall("/start_mining", {{"miner_address", minerAddress}, {"threads_count", 1}})->at("status"),
            "Already mining");
  EXPECT_EQ(floatValue(nodeCall("/mining_status")->if_contains("speed")), 240) << "a refused start changes nothing";
  ASSERT_TRUE(nodeCall("/stop_mining"));
  EXPECT_FALSE(nodeCall("/mining_status")->at("active").as_bool());
  ASSERT_TRUE(nodeCall("/start_mining", {{"miner_address", minerAddress}, {"threads_count", 1}}));
  EXPECT_EQ(floatValue(nodeCall("/mining_status")->if_contains("speed")), 60);
}

// The entries of one list of get_transfers (none when the list is left out).
boost::json::array transfersOf(const Result<object>& transfers, std::string_view list) {
  if (!transfers || !transfers->contains(list)) return {};
  return transfers->at(list).as_array();
}

const boost::json::object* entryWith(const boost::json::array& entries, std::string_view txid) {
  for (const boost::json::value& entry : entries) {
    if (entry.at("txid").as_string() == txid) return &entry.as_object();
  }
  return nullptr;
}

TEST_F(SimulatedEngines, TwoWalletsOnOneNodePayEachOther) {
  const std::filesystem::path flags = root_ / "faults";
  std::ofstream(flags) << quickBlocks << "\n";
  startNode({fastTime, "LANVEX_SIM_NODE_CORES=4", "LANVEX_SIM_FAULT_FILE=" + flags.string()});
  startWallet();
  const unsigned short payeePort = freePort();
  const EngineProcess payeeEngine({fastTime}, walletLine("payee-wallet", payeePort), root_ / "payee.log");
  ASSERT_TRUE(eventually([&] { return walletCall("get_version", {}, payeePort).ok(); }));
  ASSERT_TRUE(walletCall("create_wallet", {{"filename", "primary"}, {"password", "a"}, {"language", "English"}}));
  ASSERT_TRUE(walletCall("create_wallet", {{"filename", "primary"}, {"password", "b"}, {"language", "English"}}, payeePort));
  const std::string payer(walletCall("get_address")->at("address").as_string());
  const Result<object> made = walletCall("create_address", {{"account_index", 0}, {"label", "savings"}}, payeePort);
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(made->at("address_index"), 1);
  const std::string payeeSub(made->at("address").as_string());
  const Result<object> kind = walletCall("validate_address", {{"address", payeeSub}, {"any_net_type", false}});
  EXPECT_TRUE(kind->at("valid").as_bool());
  EXPECT_TRUE(kind->at("subaddress").as_bool());

  ASSERT_TRUE(eventually([&] {
    const Result<object> info = nodeCall("/get_info");
    return info && info->at("synchronized").as_bool();
  }));
  EXPECT_EQ(uintValue(nodeCall("/get_info")->if_contains("target")), 60u);
  ASSERT_TRUE(nodeCall("/start_mining", {{"miner_address", payer}, {"threads_count", 4}}));
  const std::uint64_t amount = 1'500'000'000'000;  // more than one reward: two inputs
  ASSERT_TRUE(eventually([&] {
    const Result<object> balance = walletCall("get_balance", {{"account_index", 0}});
    return balance && uintValue(balance->if_contains("unlocked_balance")) >= 3 * amount;
  }, 60s));
  ASSERT_TRUE(nodeCall("/stop_mining"));

  // Built without relaying, twice from the same outputs; only one of them can reach the chain.
  std::ofstream(flags) << quickBlocks << "\nLANVEX_SIM_NODE_HOLD_POOL=1\n";
  const object send{{"destinations", boost::json::array{{{"amount", amount}, {"address", payeeSub}}}},
                    {"account_index", 0}, {"priority", 2}, {"do_not_relay", true}, {"get_tx_metadata", true},
                    {"get_tx_key", true}};
  const Result<object> built = walletCall("transfer", send);
  const Result<object> rival = walletCall("transfer", send);
  ASSERT_TRUE(built && rival) << (built ? rival : built).error().message;
  const std::string txid(built->at("tx_hash").as_string());
  EXPECT_GT(uintValue(built->if_contains("fee")), 0u);
  EXPECT_EQ(built->at("tx_key").as_string().size(), 64u);
  EXPECT_FALSE(entryWith(transfersOf(walletCall("get_transfers", {{"pending", true}}), "pending"), txid))
      << "nothing is sent before the relay";
  const object relay{{"hex", built->at("tx_metadata")}};
  ASSERT_EQ(walletCall("relay_tx", relay)->at("tx_hash").as_string(), txid);
  EXPECT_EQ(walletCall("relay_tx", relay)->at("tx_hash").as_string(), txid) << "the same transaction again changes nothing";
  const Result<object> refused = walletCall("relay_tx", {{"hex", rival->at("tx_metadata")}});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find("double spend"), std::string::npos) << refused.error().message;
  EXPECT_EQ(walletCall("relay_tx", relay, payeePort).error().message, "Failed to parse tx metadata.");

  const object all{{"in", true}, {"out", true}, {"pending", true}, {"failed", true}, {"pool", true}, {"account_index", 0}};
  const Result<object> sender = walletCall("get_transfers", all);
  const boost::json::array pendings = transfersOf(sender, "pending");
  const boost::json::object* pending = entryWith(pendings, txid);
  ASSERT_TRUE(pending) << (sender ? json::encode(*sender) : sender.error().message);
  EXPECT_EQ(pendings.size(), 1u);
  EXPECT_EQ(pending->at("amount"), amount);
  EXPECT_EQ(pending->at("height"), 0);
  EXPECT_EQ(pending->at("destinations").at(0).at("address").as_string(), payeeSub);
  EXPECT_FALSE(sender->contains("failed")) << "an empty list is left out";
  const boost::json::array pool = transfersOf(walletCall("get_transfers", all, payeePort), "pool");
  const boost::json::object* pooled = entryWith(pool, txid);
  ASSERT_TRUE(pooled);
  EXPECT_EQ(pooled->at("amount"), amount);
  EXPECT_EQ(pooled->at("subaddr_index").at("minor"), 1);
  EXPECT_EQ(pooled->at("confirmations"), 0);
  EXPECT_TRUE(walletCall("get_address", {{"account_index", 0}}, payeePort)->at("addresses").at(1).at("used").as_bool());

  // Released, the next block takes it; the payee can spend it after 10 confirmations.
  std::ofstream(flags) << quickBlocks << "\n";
  Result<object> balance = Error{};
  ASSERT_TRUE(eventually([&] {
    balance = walletCall("get_balance", {{"account_index", 0}}, payeePort);
    return balance && uintValue(balance->if_contains("unlocked_balance")) == amount;
  }));
  EXPECT_EQ(uintValue(balance->if_contains("balance")), amount);
  const boost::json::array payments = transfersOf(walletCall("get_transfers", all, payeePort), "in");
  const boost::json::object* received = entryWith(payments, txid);
  ASSERT_TRUE(received);
  EXPECT_FALSE(received->at("locked").as_bool());
  EXPECT_GE(uintValue(received->if_contains("confirmations")), 10u);
  EXPECT_TRUE(entryWith(transfersOf(walletCall("get_transfers", all), "out"), txid));

  // And back, relayed at once, to the payer's primary address.
  const Result<object> back = walletCall(
      "transfer", {{"destinations", boost::json::array{{{"amount", amount / 2}, {"address", payer}}}}, {"priority", 1}},
      payeePort);
  ASSERT_TRUE(back) << back.error().message;
  ASSERT_TRUE(eventually([&] {
    return entryWith(transfersOf(walletCall("get_transfers", all), "in"), back->at("tx_hash").as_string()) != nullptr;
  }));
  EXPECT_EQ(walletCall("transfer", {{"destinations", boost::json::array{{{"amount", amount}, {"address", payer}}}}},
                       payeePort)
                .error()
                .message,
            "not enough money");
}

TEST_F(SimulatedEngines, RefusalsHaveTheShapesOfTheRealEngines) {
  // At real-time speed the node needs about 30 s to synchronise, so it is still catching up here.
  startNode({"LANVEX_SIM_TIME_SCALE=1", "LANVEX_SIM_NODE_CORES=2"});
  startWallet();
  const std::string nodeUrl = "http://127.0.0.1:" + std::to_string(nodePort_);
  const object mining{{"miner_address", "nobody"}, {"threads_count", 1}};
  const struct {
    const char* name;
    const DigestClient& client;
    std::string url;
    std::string body;
    object expected;  // the members of the answer that matter; "error" must be absent unless named
  } cases[] = {
      // The node refuses a mining call with HTTP 200 and a status text, never an error object.
      {"start while catching up", nodeClient_, nodeUrl + "/start_mining", compactJson(mining), {{"status", "BUSY"}}},
      {"stop while not mining", nodeClient_, nodeUrl + "/stop_mining", "{}", {{"status", "Mining never started"}}},
      // The wallet refuses with HTTP 200 and a JSON-RPC error object.
      {"open a missing wallet", walletClient_, walletUrl(),
       rpcRequestBody("open_wallet", {{"filename", "absent"}, {"password", "wallet pass"}}),
       {{"error", {{"code", -1}, {"message", "Failed to open wallet: wallet file not found"}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The client answers a body only for a 2xx status.
    const Result<std::string> body = c.client.post(c.url, c.body);
    ASSERT_TRUE(body) << body.error().message;
    boost::system::error_code error;
    const boost::json::value answer = boost::json::parse(*body, error);
    ASSERT_FALSE(error) << *body;
    ASSERT_TRUE(answer.is_object()) << *body;
    for (const auto& [key, value] : c.expected) EXPECT_EQ(answer.at(key), value) << *body;
    if (!c.expected.contains("error")) {
      EXPECT_FALSE(answer.as_object().contains("error")) << *body;
    }
  }
}

TEST_F(SimulatedEngines, WalletRestoresTheSameAddressFromItsWordsAndChecksPasswords) {
  startWallet();  // no node: the wallet needs it only for balances
  const object create{{"filename", "primary"}, {"password", "wallet pass"}, {"language", "English"}};
  ASSERT_TRUE(walletCall("create_wallet", create));
  EXPECT_EQ(walletCall("create_wallet", create).error().message, "Cannot create wallet. Already exists.");
  const std::string words(walletCall("query_key", {{"key_type", "mnemonic"}})->at("key").as_string());
  const std::string address(walletCall("get_address")->at("address").as_string());
  EXPECT_EQ(std::count(words.begin(), words.end(), ' '), 24);
  EXPECT_EQ(readText(root_ / "wallet" / "primary.keys").find("wallet pass"), std::string::npos);
  EXPECT_EQ(walletCall("get_balance", {{"account_index", 0}}).error().message, "no connection to daemon");

  // The open wallet's key file is locked: it opens again, with any password, only once closed.
  const std::string locked = "Failed to open wallet: internal error: \"" + (root_ / "wallet" / "primary.keys").string() +
                             "\" is opened by another wallet program";
  for (const char* password : {"wallet pass", "wrong pass"}) {
    EXPECT_EQ(walletCall("open_wallet", {{"filename", "primary"}, {"password", password}}).error().message, locked);
  }
  EXPECT_EQ(walletCall("get_address")->at("address").as_string(), address) << "a refused open leaves the open wallet open";
  ASSERT_TRUE(walletCall("close_wallet"));
  EXPECT_EQ(walletCall("get_address").error().message, "no wallet is open");
  EXPECT_EQ(walletCall("close_wallet").error().message, "no wallet is open");
  const Result<object> wrong = walletCall("open_wallet", {{"filename", "primary"}, {"password", "wrong pass"}});
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().message, "Failed to open wallet: invalid password");
  ASSERT_TRUE(walletCall("open_wallet", {{"filename", "primary"}, {"password", "wallet pass"}}));

  // A password change proves the old password first and leaves the wallet open either way; the
  // same text for both is a proof that changes nothing.
  const auto change = [&](std::string_view from, std::string_view to) {
    return walletCall("change_wallet_password", {{"old_password", from}, {"new_password", to}});
  };
  EXPECT_EQ(change("wrong pass", "wrong pass").error().message, "Invalid original password.");
  EXPECT_EQ(walletCall("get_address")->at("address").as_string(), address) << "a wrong password leaves the wallet open";
  ASSERT_TRUE(change("wallet pass", "wallet pass"));
  EXPECT_EQ(walletCall("get_address")->at("address").as_string(), address);
  ASSERT_TRUE(walletCall("close_wallet"));
  EXPECT_EQ(change("wallet pass", "wallet pass").error().message, "no wallet is open");
  ASSERT_TRUE(walletCall("open_wallet", {{"filename", "primary"}, {"password", "wallet pass"}}));

  std::string spread = words;
  std::replace(spread.begin(), spread.end(), ' ', '\t');
  const auto restore = [&](std::string_view name, std::string_view seed) {
    return walletCall("restore_deterministic_wallet", {{"restore_height", 0},
                                                       {"filename", name},
                                                       {"seed", seed},
                                                       {"seed_offset", ""},
                                                       {"password", "other pass"},
                                                       {"language", "English"},
                                                       {"autosave_current", true}});
  };
  const Result<object> restored = restore("copy", spread);
  ASSERT_TRUE(restored) << restored.error().message;
  EXPECT_EQ(restored->at("address").as_string(), address);
  EXPECT_EQ(walletCall("get_address")->at("address").as_string(), address) << "the restored wallet is open";

  EXPECT_EQ(restore("primary", words).error().message, "Cannot restore wallet. Already exists.");
  EXPECT_EQ(restore("short", words.substr(words.find(' ') + 1)).error().message,
            "recovery words must be 25 words, got 24");
  EXPECT_EQ(restore("unknown", "zeppelin" + words.substr(words.find(' '))).error().message,
            "unknown recovery word \"zeppelin\"");
}

TEST_F(SimulatedEngines, StopCallsEndTheEnginesAndWrongLoginsAreRefused) {
  startNode();
  startWallet();
  const DigestClient stranger("lanvex", "guess", 5s);
  EXPECT_EQ(decodeRPC(stranger.post(walletUrl(), rpcRequestBody("get_version", {}))).error().message,
            "local RPC returned HTTP 401");

  ASSERT_TRUE(walletCall("stop_wallet"));
  const std::optional<ProcessExit> walletExit = wallet_->exitWithin(5s);
  ASSERT_TRUE(walletExit);
  EXPECT_TRUE(walletExit->succeeded()) << walletExit->text();

  ASSERT_TRUE(nodeCall("/stop_daemon"));
  const std::optional<ProcessExit> nodeExit = node_->exitWithin(5s);
  ASSERT_TRUE(nodeExit);
  EXPECT_TRUE(nodeExit->succeeded()) << nodeExit->text();
  EXPECT_TRUE(std::filesystem::is_regular_file(root_ / "chain" / "sim-node.json"));
  EXPECT_NE(readText(root_ / "node.log").find("simulated node engine stopped"), std::string::npos);
}

TEST_F(SimulatedEngines, RefusesAnUnknownArgumentAndExplainsItsSwitches) {
  std::vector<std::string> line = nodeLine();
  line.push_back("--bogus");
  const EngineProcess refused({}, line, root_ / "refused.log");
  const std::optional<ProcessExit> exit = refused.exitWithin(10s);
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->code, 2);
  EXPECT_NE(readText(root_ / "refused.log").find("unknown argument \"--bogus\" for the node engine"),
            std::string::npos);

  const EngineProcess help({}, {"--help"}, root_ / "help.log");
  ASSERT_TRUE(help.exitWithin(10s));
  EXPECT_NE(readText(root_ / "help.log").find("LANVEX_SIM_ROLE_IGNORE_STOP"), std::string::npos);
}

TEST_F(SimulatedEngines, FaultSwitchesMisbehaveOnRequest) {
  const std::filesystem::path flags = root_ / "faults";
  startNode({fastTime, "LANVEX_SIM_FAULT_FILE=" + flags.string(), "LANVEX_SIM_NODE_IGNORE_STOP=1"});
  startWallet({fastTime, "LANVEX_SIM_WALLET_NEVER_READY=1", "LANVEX_SIM_WALLET_EXIT_AFTER=1.5",
               "LANVEX_SIM_WALLET_EXIT_STATUS=3"});

  EXPECT_EQ(walletCall("get_version").error().message, "wallet service is still starting");
  EXPECT_TRUE(walletCall("create_wallet", {{"filename", "primary"}, {"password", "p"}})) << "only readiness fails";
  const std::optional<ProcessExit> crash = wallet_->exitWithin(10s);
  ASSERT_TRUE(crash);
  EXPECT_EQ(crash->code, 3);

  ASSERT_TRUE(nodeCall("/get_info"));
  std::ofstream(flags) << "LANVEX_SIM_NODE_GARBAGE_CALLS=get_info\nLANVEX_SIM_NODE_ERROR_CALLS=start_mining\n";
  EXPECT_EQ(nodeCall("/get_info").error().message, "local RPC returned invalid JSON");
  EXPECT_EQ(nodeCall("/start_mining").error().message, "simulated failure of start_mining");
  std::ofstream(flags) << "";
  EXPECT_TRUE(nodeCall("/get_info")) << "the flag file is read on every request";

  ASSERT_TRUE(nodeCall("/stop_daemon"));
  EXPECT_FALSE(node_->exitWithin(1s)) << "the stop request was ignored";
}

TEST_F(SimulatedEngines, NodeLogsItsLimitsAndItsDatabaseFollowsTheHeightFullThenPrunedForGood) {
  using sim::NodeState;
  // No network block after the synchronisation, so that the height stands still to be measured.
  const std::vector<std::string> stillChain = {fastTime, "LANVEX_SIM_NODE_BLOCK_SECONDS=100000"};
  const std::filesystem::path database = nodeData_ / "lmdb" / "data.mdb";
  const std::filesystem::path log = root_ / "node.log";

  startNode(stillChain, {"--limit-rate-up", "1024", "--limit-rate-down", "4096"});
  const Result<object> full = settledNodeInfo(NodeState::fullBytesPerBlock);
  ASSERT_TRUE(full) << full.error().message;
  const std::uint64_t fullSize = uintValue(full->if_contains("database_size"));
  EXPECT_EQ(fileSize(database), fullSize) << "database_size is the file's size";
  EXPECT_EQ(occurrences(readText(log), "Set limit-up to 1024 kB/s"), 1u);
  EXPECT_EQ(occurrences(readText(log), "Set limit-down to 4096 kB/s"), 1u);
  stopNode();

  startNode(stillChain, {"--prune-blockchain"});
  const Result<object> pruned = settledNodeInfo(NodeState::prunedBytesPerBlock);
  ASSERT_TRUE(pruned) << pruned.error().message;
  const std::uint64_t prunedSize = uintValue(pruned->if_contains("database_size"));
  EXPECT_EQ(fileSize(database), prunedSize) << "pruned in place";
  EXPECT_NEAR(static_cast<double>(prunedSize), static_cast<double>(fullSize) / 3, static_cast<double>(fullSize) / 100)
      << "about a third, with the blocks fetched since";
  EXPECT_EQ(occurrences(readText(log), "pruning the blockchain"), 1u);
  EXPECT_EQ(occurrences(readText(log), "Set limit-"), 2u) << "a limit is logged only when given";
  stopNode();

  startNode(stillChain);
  const Result<object> again = settledNodeInfo(NodeState::prunedBytesPerBlock);
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(fileSize(database), uintValue(again->if_contains("database_size"))) << "a pruned copy stays pruned";
  EXPECT_EQ(occurrences(readText(log), "pruning the blockchain"), 1u);
}

TEST_F(SimulatedEngines, TheFillSwitchGrowsAFileUntilTheDiskIsFullAndTheNodeExits) {
  const SmallDisk disk(root_ / "small-disk", 8);
  if (!disk.mounted()) GTEST_SKIP() << disk.refusal();
  nodeData_ = disk.folder() / "chain";
  const std::filesystem::path flags = root_ / "faults";
  const std::filesystem::path fill = nodeData_ / "fill.bin";
  startNode({fastTime, "LANVEX_SIM_FAULT_FILE=" + flags.string()});
  // Synchronised first, so that the disk runs full through the fill and not the chain's growth.
  ASSERT_TRUE(eventually([&] {
    const Result<object> info = nodeCall("/get_info");
    return info && info->at("synchronized").as_bool();
  }));

  std::ofstream(flags) << "LANVEX_SIM_NODE_FILL_BYTES_PER_SECOND=100000\n";
  ASSERT_TRUE(eventually([&] { return fileSize(fill) >= 100000; }));
  const std::uintmax_t grown = fileSize(fill);
  ASSERT_TRUE(eventually([&] { return fileSize(fill) > grown; })) << "it keeps growing";
  EXPECT_FALSE(node_->exitWithin(0ms));

  std::ofstream(flags) << "LANVEX_SIM_NODE_FILL_BYTES_PER_SECOND=20000000\n";
  const std::optional<ProcessExit> exit = node_->exitWithin(30s);
  ASSERT_TRUE(exit) << "the node carried on with a full disk";
  EXPECT_EQ(exit->text(), "exit status 1");
  EXPECT_LT(std::filesystem::space(disk.folder()).available, 64u * 1024) << "the fill took real room";
  const std::string written = readText(root_ / "node.log");
  EXPECT_NE(written.find("write " + fill.string() + ": no space left on device"), std::string::npos) << written;
}

}  // namespace
}  // namespace lanvex
