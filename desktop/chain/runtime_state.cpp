/*
 * Assembles a chain's runtime from its manifest and two directories, carries calls to its engines
 * and builds their command lines. newRuntimeAt settles ports and passwords and stores them; the
 * argument builders and the RPC clients then work from the same values, which is how launcher,
 * node and wallet engine agree on them. Calls enter through daemonCall or walletAsk, which test
 * the stop signal, and go on to postToNode or postToWallet, which do not. The status record is
 * shared between threads and copied out under mu_.
 */
#include "chain/runtime_state.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/json/value.hpp>

#include "chain/engine_file.h"
#include "platform/file_status.h"
#include "platform/listen_check.h"
#include "platform/paths.h"
#include "platform/platform_key.h"
#include "platform/private_directories.h"
#include "rpc/request_body.h"
#include "rpc/rpc_decode.h"
#include "util/random_secret.h"
#include "util/text.h"

namespace lanvex {

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Both engines' logins and both RPC clients use this one name; a change in just one place would
// make the digest logins fail.
const char* const rpcUser = "lanvex";

}  // namespace

Result<std::int64_t> availablePort() {
  asio::io_context io;
  tcp::acceptor acceptor(io);
  boost::system::error_code error;
  // Port 0 lets the system pick a free port. The acceptor closes on return, which leaves the port
  // open for an engine to bind but does not reserve it.
  const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), 0);
  acceptor.open(endpoint.protocol(), error);
  // A step runs only if the ones before it succeeded, so the single check below reports the first
  // failure.
  if (!error) acceptor.bind(endpoint, error);
  if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) return Error{"listen tcp 127.0.0.1:0: " + error.message()};
  const auto port = acceptor.local_endpoint(error).port();
  if (error) return Error{error.message()};
  return static_cast<std::int64_t>(port);
}

Status requireAvailableP2PPort(const std::string& port) {
  const Error busy{"P2P port " + port + " is already in use; close the other node or application and try again"};
  std::uint64_t number = 0;
  // The range is tested before the cast to 16 bits, where 65536 would wrap to 0. Text that is no
  // number gets the same "in use" answer.
  if (!parseDecimal(port, number) || number > 65535) return busy;
  if (!listenOnAllInterfaces(static_cast<std::uint16_t>(number))) return busy;
  return {};
}

Result<std::string> p2pPortText(std::int64_t manifestPort, const std::optional<std::string>& overrideValue) {
  // An empty override counts as unset. The manifest's port gets no range check here, since
  // newRuntimeAt validates the manifest beforehand.
  if (!overrideValue || overrideValue->empty()) return std::to_string(manifestPort);
  const Error invalid{"LANVEX_P2P_PORT must be a number from 1024 to 65535"};
  std::string_view digits = *overrideValue;
  bool negative = false;
  // The sign is taken off before parsing and remembered: "+18080" comes out as "18080", while
  // "-18080" parses as a number and is refused through `negative`.
  if (digits.front() == '+' || digits.front() == '-') {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  std::uint64_t number = 0;
  if (!parseDecimal(digits, number) || negative || number < 1024 || number > 65535) return invalid;
  return std::to_string(number);
}

Result<std::filesystem::path> chainDataDirectory(const Result<std::filesystem::path>& configDir,
                                                 const std::optional<std::string>& overrideValue,
                                                 const std::string& ticker) {
  if (!configDir) return configDir.error();
  // The ticker becomes a directory name as it stands, so callers must pass a validated one. An
  // override is used whole, with no ticker added to it.
  if (!overrideValue || overrideValue->empty()) return *configDir / "Lanvex" / "chains" / ticker / "data";
  const std::filesystem::path root(*overrideValue);
  if (!root.is_absolute()) return Error{"LANVEX_DATA_DIR must be an absolute path"};
  return cleanFilePath(root);
}

Result<std::shared_ptr<RuntimeState>> RuntimeState::newRuntimeAt(const std::filesystem::path& binDir,
                                                                 const std::filesystem::path& root,
                                                                 const ChainManifest& manifest, RuntimeTimings timings,
                                                                 std::shared_ptr<const NoticeSettings> noticeSettings) {
  // Whatever can fail is done before the object is built, so an error returns with no half-filled
  // runtime. Input checks come before the first change on disk.
  if (Status valid = validateChainManifest(manifest); !valid) return valid.error();
  if (!binDir.is_absolute() || !root.is_absolute()) return Error{"engine and data directories must be absolute"};

  if (Status created = createPrivateDirectories(root / "wallet"); !created) return created.error();

  const auto nodePort = availablePort();
  if (!nodePort) return nodePort.error();
  const auto walletPort = availablePort();
  if (!walletPort) return walletPort.error();
  const auto p2pPort = p2pPortText(manifest.p2pPort, environmentVariable("LANVEX_P2P_PORT"));
  if (!p2pPort) return p2pPort.error();
  if (Status available = requireAvailableP2PPort(*p2pPort); !available) return available.error();
  const auto nodePassword = randomSecret(32);
  if (!nodePassword) return nodePassword.error();
  const auto walletPassword = randomSecret(32);
  if (!walletPassword) return walletPassword.error();

  // The constructor is private, so std::make_shared cannot reach it. The object stays at this heap
  // address, which lets the helpers below be given *runtime.
  std::shared_ptr<RuntimeState> runtime(new RuntimeState);
  runtime->root_ = root;
  runtime->binDir_ = cleanFilePath(binDir);
  runtime->nodePort_ = *nodePort;
  runtime->walletPort_ = *walletPort;
  runtime->p2pPort_ = *p2pPort;
  runtime->nodePassword_ = *nodePassword;
  runtime->walletRPCPass_ = *walletPassword;
  runtime->manifest_ = manifest;
  runtime->timings_ = timings;
  runtime->history_ = std::make_unique<StatusHistory>(timings.pollPeriod);
  runtime->nodeCare_ = std::make_unique<NodeCare>(root, timings.diskGuard, *runtime);
  runtime->chainWallet_ = std::make_unique<ChainWallet>(
      *runtime, root / "wallet", root / passwordAttemptsFileName,
      WalletChain{manifest.chainName, manifest.ticker, static_cast<int>(manifest.decimalPlaces)});
  runtime->notices_ = std::make_unique<ChainNotices>(
      root, NoticeChain{manifest.chainName, manifest.ticker, static_cast<int>(manifest.decimalPlaces)},
      std::move(noticeSettings));

  // Written without mu_, because no caller has been handed the runtime yet.
  Snapshot& snapshot = runtime->snapshot_;
  snapshot.state = "Starting local node";
  snapshot.platform = std::string(platformText);
  snapshot.chainName = manifest.chainName;
  snapshot.ticker = manifest.ticker;
  snapshot.decimalPlaces = manifest.decimalPlaces;
  snapshot.seedNodes = manifest.seedNodes;
  // Must follow the creation of chainWallet_, which walletExists() dereferences.
  snapshot.walletExists = runtime->walletExists();

  runtime->nodeRPC_ = std::make_unique<DigestClient>(rpcUser, runtime->nodePassword_, timings.rpcExchangeTimeout);
  runtime->walletRPC_ = std::make_unique<DigestClient>(rpcUser, runtime->walletRPCPass_, timings.rpcExchangeTimeout);
  return runtime;
}

Result<std::filesystem::path> RuntimeState::executable(const std::string& baseName) const {
  return engineExecutable(binDir_, baseName);
}

namespace {

const Error stopping{"the chain is stopping"};

}  // namespace

Result<boost::json::object> RuntimeState::daemonCall(const std::string& path, const boost::json::object& params) const {
  // The signal is read once, before posting; a stop raised during the exchange does not cut it
  // short here.
  if (stop_.raised()) return stopping;
  return postToNode(path, params);
}

Result<boost::json::object> RuntimeState::postToNode(const std::string& path, const boost::json::object& params,
                                                     std::optional<std::chrono::milliseconds> exchangeLimit) const {
  const std::string url = "http://127.0.0.1:" + std::to_string(nodePort_) + path;
  return decodeRPC(nodeRPC_->post(url, compactJson(params), exchangeLimit.value_or(timings_.rpcExchangeTimeout)));
}

Result<boost::json::object> RuntimeState::walletCall(const std::string& method, const boost::json::object& params) const {
  return walletAsk(method, params).answer;
}

WalletReply RuntimeState::walletAsk(const std::string& method, const boost::json::object& params,
                                    std::size_t answerLimit) const {
  // Not marked as refused, since the engine was never asked.
  if (stop_.raised()) return {stopping, false};
  return postToWallet(method, params, std::nullopt, answerLimit);
}

WalletReply RuntimeState::postToWallet(const std::string& method, const boost::json::object& params,
                                       std::optional<std::chrono::milliseconds> exchangeLimit,
                                       std::size_t answerLimit) const {
  const std::string url = "http://127.0.0.1:" + std::to_string(walletPort_) + "/json_rpc";
  const Result<std::string> posted =
      walletRPC_->post(url, rpcRequestBody(method, params), exchangeLimit.value_or(timings_.rpcExchangeTimeout), answerLimit);
  Result<boost::json::object> answer = decodeRPC(posted);
  // True only when an exchange succeeded and its body carries an RPC error; a timeout or an
  // unreadable body leaves it false. It is worked out before `answer` is moved from on the next
  // line.
  const bool refused = !answer && posted && carriesRpcError(*posted);
  return {std::move(answer), refused};
}

Snapshot RuntimeState::snapshot() const {
  // The copy is complete before the lock is released. A thread that already holds mu_, such as a
  // change running inside updateSnapshot, must not call this, as the mutex is not recursive.
  std::shared_lock lock(mu_);
  return snapshot_;
}

std::vector<std::string> RuntimeState::nodeArguments(const NodeSettings& settings) const {
  // Peers may connect on any interface, but RPC listens on loopback alone, at the port and with
  // the login that nodeRPC_ uses.
  std::vector<std::string> arguments = {
      "--data-dir",  (root_ / "chain").string(),
      "--p2p-bind-ip", "0.0.0.0",
      "--p2p-bind-port", p2pPort_,
      "--rpc-bind-ip", "127.0.0.1",
      "--rpc-bind-port", std::to_string(nodePort_),
      "--rpc-login", std::string(rpcUser) + ":" + nodePassword_,
      "--no-zmq", "--confirm-external-bind", "--non-interactive",
  };
  // The flag is repeated for each peer, so two seeds add four arguments.
  for (const auto& seed : manifest_.seedNodes) {
    arguments.push_back("--add-priority-node");
    arguments.push_back(seed);
  }
  for (std::string& chosen : nodeSettingsArguments(settings)) arguments.push_back(std::move(chosen));
  return arguments;
}

std::vector<std::string> RuntimeState::walletArguments() const {
  // The daemon address and login must repeat what nodeArguments gives the node, or the wallet
  // engine cannot reach it; the engine's own login uses the separate password that walletRPC_
  // holds.
  return {
      "--wallet-dir", (root_ / "wallet").string(),
      "--daemon-address", "127.0.0.1:" + std::to_string(nodePort_),
      "--daemon-login", std::string(rpcUser) + ":" + nodePassword_,
      "--rpc-bind-ip", "127.0.0.1",
      "--rpc-bind-port", std::to_string(walletPort_),
      "--rpc-login", std::string(rpcUser) + ":" + walletRPCPass_,
      "--trusted-daemon", "--non-interactive", "--no-initial-sync",
  };
}

}  // namespace lanvex
