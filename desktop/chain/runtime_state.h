// One running chain: its manifest, directories, engine ports and credentials, the engines'
// processes, the two RPC clients, and the status record the dashboard serves.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

#include "chain/manifest.h"
#include "chain/snapshot.h"
#include "chain/status_history.h"
#include "http/http_message.h"
#include "http/router.h"
#include "node/node_care.h"
#include "notice/chain_notices.h"
#include "notice/notice_settings.h"
#include "platform/process.h"
#include "rpc/digest_client.h"
#include "util/one_shot_signal.h"
#include "util/result.h"
#include "wallet/chain_wallet.h"
#include "wallet/wallet_link.h"

namespace lanvex {

// The time limits of a running chain, and the disk's. Tests shorten them; the defaults are the
// product's.
struct RuntimeTimings {
  std::chrono::milliseconds pollPeriod{2000};
  std::chrono::milliseconds walletReadyWait{35000};
  std::chrono::milliseconds walletReadyRetry{250};
  std::chrono::milliseconds walletStopLimit{3000};
  std::chrono::milliseconds nodeStopLimit{8000};
  std::chrono::milliseconds rpcExchangeTimeout{30000};
  std::chrono::milliseconds shutdownRouteDelay{100};
  // How long a stop waits for the dashboard actions under way before it stops the engines anyway.
  std::chrono::milliseconds actionStopLimit{10000};
  DiskGuardLimits diskGuard;
};

// A started engine process and what its waiter has learnt about its end.
class EngineProcess {
 public:
  explicit EngineProcess(ChildProcess process) : process_(std::move(process)) {}
  // Waits for the process to end and records that it did; run by exactly one waiter thread.
  Result<ProcessExit> waitAndRecord();
  bool exited() const { return exited_.raised(); }
  void kill() { process_.kill(); }
  void askToEnd() { process_.askToEnd(); }

 private:
  ChildProcess process_;
  OneShotSignal exited_;
};

class RuntimeState : public std::enable_shared_from_this<RuntimeState>,
                     public WalletLink,
                     public NodeLink {
 public:
  // Builds a runtime on known directories; creates `wallet` in the data directory (0700),
  // picks the RPC ports, checks the P2P port and draws the engine passwords. Starts nothing. The
  // chain's notices show amounts as `noticeSettings` say; never without them.
  static Result<std::shared_ptr<RuntimeState>> newRuntimeAt(const std::filesystem::path& binDir,
                                                            const std::filesystem::path& root,
                                                            const ChainManifest& manifest, RuntimeTimings timings = {},
                                                            std::shared_ptr<const NoticeSettings> noticeSettings = nullptr);

  // The engine's path in the engine directory, or "the signed %s engine is missing from %s"
  // unless it is a regular file (a link or a directory counts as missing).
  Result<std::filesystem::path> executable(const std::string& baseName) const;

  // True when the wallet's key file is present (links followed).
  bool walletExists() const { return wallet().exists(); }

  // The chain's one wallet and its dashboard actions.
  ChainWallet& wallet() { return *chainWallet_; }
  const ChainWallet& wallet() const { return *chainWallet_; }

  // One call to the node engine: the params object posted to the path. Once a stop was requested
  // no call begins: "the chain is stopping".
  Result<boost::json::object> daemonCall(const std::string& path, const boost::json::object& params) const;
  // One JSON-RPC 2.0 call to the wallet engine, under the same rule.
  Result<boost::json::object> walletCall(const std::string& method, const boost::json::object& params) const;
  // The same call, telling the engine's own refusal from a call that got no usable answer, its
  // answer cut at `answerLimit` bytes.
  WalletReply walletAsk(const std::string& method, const boost::json::object& params,
                        std::size_t answerLimit = DigestClient::defaultAnswerLimit) const;

  // What the wallet's actions ask of the running chain.
  WalletReply askWallet(const std::string& method, const boost::json::object& params,
                        std::size_t answerLimit = DigestClient::defaultAnswerLimit) override;
  WalletReply askWalletWhileStopping(const std::string& method, const boost::json::object& params) override;
  Status ensureWalletEngine() override { return ensureWalletRPC(); }
  WalletEngineMark walletEngine() const override { return recordedWallet(); }
  WalletStatus walletStatus() const override;
  void changeWalletStatus(const WalletStatusChange& change) override;
  void markWalletOpen(const WalletEngineMark& answered, const WalletStatusChange& change) override;
  void learnWhetherWalletOpen() override;
  void refreshWalletBalances() override { pollWallet(); }

  // The node's disk and settings, and what they ask of the running chain.
  NodeCare& nodeCare() { return *nodeCare_; }
  bool restartNode() override;
  void stopForFullDisk(const std::string& message) override;

  // The chain's notices: blocks found, payments received, and the node needing attention.
  ChainNotices& notices() { return *notices_; }

  // A copy of the status record, taken under the read lock.
  Snapshot snapshot() const;

  // Runs the node engine and its supervision until it ends; raises `stopped` on every way out. A
  // node engine that ends without a stop being asked for, whatever its exit status, marks the
  // chain as needing attention, and so does a disk too full to start it on.
  void start();
  // Marks the chain as needing attention with the error's message; a chain that turns into that
  // state makes a notice of it.
  void fail(const Error& error);
  // One status poll of the node engine (and of the wallet when one is open).
  void poll();
  // One status poll of the open wallet.
  void pollWallet();
  // After a poll of the open wallet: the notices of what came in to it, when something that moves
  // it has moved. `poolSize` is the node's pool, `chainHeight` the height of the network's newest
  // block as far as the node knows.
  void noticeArrivals(std::uint64_t poolSize, std::uint64_t chainHeight);
  // Lets the engine starts and the dashboard actions under way finish, then stops the wallet
  // engine and the node engine, killing each that outlives its limit. Safe to call several times,
  // also at once from several threads.
  void shutdown();

  // Keeps `keepsake` alive until a shutdown has stopped the engines (or until the runtime goes,
  // when it never ran): what must outlive the engines, such as the claim on their data folder.
  void keepUntilShutDown(std::shared_ptr<void> keepsake);

  // Makes sure a wallet engine runs and answers; the message explains why not.
  Status ensureWalletRPC();
  // Waits until the wallet engine answers, at most the readiness wait and never past a stop.
  Status waitWalletRPC();

  // The dashboard's routes for this chain, built with the dashboard token, and `added` behind it.
  http::RouteSet routes(const std::string& token, const std::vector<http::TokenRoute>& added = {});

  // Raised once a stop was requested; raised when the node engine's supervision has ended.
  OneShotSignal& stopSignal() { return stop_; }
  OneShotSignal& stoppedSignal() { return stopped_; }

  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& binDir() const { return binDir_; }
  std::int64_t nodePort() const { return nodePort_; }
  std::int64_t walletPort() const { return walletPort_; }
  const std::string& p2pPort() const { return p2pPort_; }
  const ChainManifest& manifest() const { return manifest_; }
  const RuntimeTimings& timings() const { return timings_; }

  // The engines' command lines, the node's with these settings.
  std::vector<std::string> nodeArguments(const NodeSettings& settings) const;
  std::vector<std::string> walletArguments() const;

  // What a dashboard route does with the running chain.
  using Work = void (*)(RuntimeState&, http::Request&, http::Response&);
  // Runs the work, or answers 409 "the chain is stopping" once a stop was requested. `shutdown`
  // gives the actions under way a while to finish before it stops an engine, so that what an
  // engine has done reaches the page, but they make no engine call that begins after the stop.
  void runAction(Work work, http::Request& request, http::Response& response);
  // Runs a wallet action as runAction does, one at a time: another one while it runs is answered
  // 409 "finish the current wallet action first", since two would judge and change one wallet.
  void runWalletAction(Work work, http::Request& request, http::Response& response);
  // Runs a reading of the wallet as runAction does, once no wallet action runs: what it reads must
  // be of one wallet, never half of the one being replaced. Readings run side by side.
  void runWalletReading(Work work, http::Request& request, http::Response& response);

  // Dashboard actions (handlers of the chain routes, run through runAction).
  void startMining(http::Request& request, http::Response& response);
  void stopMining(http::Request& request, http::Response& response);
  // Mines on with another thread count: the node's miner stopped and started again.
  void changeMiningThreads(http::Request& request, http::Response& response);
  // Readers of the dashboard: the last half hour of polls (`?after=N` for the samples after
  // number N), and the ends of the engines' logs with the engines' passwords blotted out.
  void serveHistory(http::Request& request, http::Response& response) const;
  void serveEngineLogs(http::Request& request, http::Response& response) const;

 private:
  RuntimeState() = default;

  // Writes of the status record happen through this, under the write lock.
  template <class Change>
  void updateSnapshot(Change&& change) {
    std::unique_lock lock(mu_);
    change(snapshot_);
  }

  // Starts the node engine with the settings chosen now, its output going to `log`, and its waiter;
  // none when a stop came first, or when it failed, which marks the chain as needing attention.
  std::shared_ptr<EngineProcess> launchNode(const std::filesystem::path& program, const OutputLog& log);
  // Polls the node every period until a stop, its end, or a failed restart.
  void superviseNode(std::shared_ptr<EngineProcess> node, const std::filesystem::path& program, const OutputLog& log);
  // Asks the node engine to stop, killing it when it outlives its limit.
  void stopNode(EngineProcess& node);
  // The calls without the stop's rule, for the stop's own requests to the engines, which take
  // the stop's own limit for each exchange instead of the usual one.
  Result<boost::json::object> postToNode(const std::string& path, const boost::json::object& params,
                                         std::optional<std::chrono::milliseconds> exchangeLimit = std::nullopt) const;
  WalletReply postToWallet(const std::string& method, const boost::json::object& params,
                           std::optional<std::chrono::milliseconds> exchangeLimit = std::nullopt,
                           std::size_t answerLimit = DigestClient::defaultAnswerLimit) const;
  // Starts a wallet engine and waits for it; the caller has claimed the start by setting
  // walletStarting_, which this clears on every way out.
  Status startClaimedWallet();
  // The wallet engine process recorded now, or none.
  std::shared_ptr<EngineProcess> recordedWallet() const;
  // What came in to the open wallet, read as a reading of the page's is, never beside a wallet
  // action; nothing while one runs (the next poll reads it).
  std::optional<IncomingTransfers> readIncomingTransfers();

  // Claims a piece of work that `shutdown` must let finish, unless a stop was requested first; the
  // claim is counted in `count` (under mu_) until it is released. Engine starts are claimed so
  // that no engine can start behind the stop's back and outlive the launcher (released once the
  // started process is recorded, or has ended); dashboard actions so that their engine calls are
  // answered before the engines stop.
  class StopClaim {
   public:
    StopClaim(RuntimeState& runtime, int RuntimeState::*count);
    ~StopClaim();
    StopClaim(const StopClaim&) = delete;
    StopClaim& operator=(const StopClaim&) = delete;
    // False when a stop came first: the work may not begin then.
    explicit operator bool() const { return claimed_; }

   private:
    RuntimeState& runtime_;
    int RuntimeState::*count_;
    bool claimed_ = false;
  };

  mutable std::shared_mutex mu_;
  Snapshot snapshot_;
  std::shared_ptr<EngineProcess> node_;
  std::shared_ptr<EngineProcess> wallet_;
  bool walletStarting_ = false;
  int enginesStarting_ = 0;                    // StopClaims of engine starts, under mu_
  int actionsRunning_ = 0;                     // StopClaims of dashboard actions, under mu_
  std::mutex walletTurn_;                      // held by the one wallet action that runs
  std::shared_mutex walletReadings_;           // the wallet action's alone, or shared by readings
  std::condition_variable_any claimReleased_;  // signalled when a StopClaim is released
  std::vector<std::shared_ptr<void>> keptUntilShutDown_;  // under mu_

  std::filesystem::path root_;
  std::filesystem::path binDir_;
  std::int64_t nodePort_ = 0;
  std::int64_t walletPort_ = 0;
  std::string p2pPort_;
  std::string nodePassword_;
  std::string walletRPCPass_;
  std::unique_ptr<DigestClient> nodeRPC_;
  std::unique_ptr<DigestClient> walletRPC_;
  ChainManifest manifest_;
  RuntimeTimings timings_;
  std::unique_ptr<StatusHistory> history_;
  std::unique_ptr<ChainWallet> chainWallet_;
  std::unique_ptr<NodeCare> nodeCare_;
  std::unique_ptr<ChainNotices> notices_;

  OneShotSignal stop_;
  OneShotSignal stopped_;

  // How each node engine ended (its exit status, or why it could not be waited for), handed from
  // its waiter to the supervision loop, and a restart asked of the loop.
  struct NodeEnd {
    std::shared_ptr<const EngineProcess> process;
    Error outcome;
  };
  std::mutex loopMutex_;
  std::condition_variable loopWake_;
  std::vector<NodeEnd> nodeEnds_;
  bool restartWanted_ = false;
  bool supervisionEnded_ = false;  // no loop is left to restart the node
};

// Fails with "P2P port %s is already in use; close the other node or application and try again"
// unless a listener on 0.0.0.0 at that port can be opened.
Status requireAvailableP2PPort(const std::string& port);

// A loopback TCP port that is free at this moment.
Result<std::int64_t> availablePort();

// The P2P port text: the manifest's port, or LANVEX_P2P_PORT's value (a decimal integer from 1024
// to 65535, an optional sign allowed) rewritten in plain decimal.
Result<std::string> p2pPortText(std::int64_t manifestPort, const std::optional<std::string>& overrideValue);

// The packaged chain's data directory: the override (absolute, cleaned) when set and not empty,
// else the configuration directory's Lanvex/chains/<ticker>/data.
Result<std::filesystem::path> chainDataDirectory(const Result<std::filesystem::path>& configDir,
                                                 const std::optional<std::string>& overrideValue,
                                                 const std::string& ticker);

// Waits up to `limit` for the process's waiter to have seen it end, then kills it and waits a
// moment more for the waiter to see that, so that the caller never ends before the engine.
void waitThenKill(EngineProcess& process, std::chrono::milliseconds limit);

// The largest mining thread count for a number of logical processors.
std::int64_t miningThreadCeiling(unsigned logicalProcessors);

}  // namespace lanvex
