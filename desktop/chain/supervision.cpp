#include <algorithm>
#include <system_error>
#include <thread>

#include <boost/json/value.hpp>

#include "rpc/engine_answer.h"
#include "chain/runtime_state.h"
#include "platform/log.h"
#include "util/thread_failure.h"

namespace lanvex {


Result<ProcessExit> EngineProcess::waitAndRecord() {
  auto outcome = process_.wait();
  exited_.raise();
  return outcome;
}

void RuntimeState::fail(const Error& error) {
  bool turned = false;
  updateSnapshot([&](Snapshot& snapshot) {
    turned = snapshot.state != "Needs attention";
    snapshot.state = "Needs attention";
    snapshot.error = error.message;
  });
  // One notice for each turn into the state, not for every reason given while in it.
  if (turned) notices_->needsAttention(error.message);
}

void RuntimeState::start() {
  // Declared first so that it runs last, after the log file below is closed. A restart still asked
  // for then is over: no loop is left to serve it.
  struct RaiseWhenDone {
    RuntimeState& runtime;
    ~RaiseWhenDone() {
      {
        std::lock_guard lock(runtime.loopMutex_);
        runtime.supervisionEnded_ = true;
      }
      runtime.nodeCare_->restartEnded();
      runtime.stopped_.raise();
    }
  } raiseStopped{*this};

  const auto program = executable(manifest_.daemonExecutable);
  if (!program) return fail(program.error());
  // A node started on a disk about to fill would only be stopped again, perhaps in mid-write.
  if (const auto full = nodeCare_->checkFreeSpace()) {
    logLine(*full);
    return fail(Error{*full});
  }
  const auto log = OutputLog::open(root_ / "node.log");
  if (!log) return fail(log.error());
  const auto node = launchNode(*program, *log);
  if (!node) return;

  try {
    std::thread([self = shared_from_this()] { self->nodeCare_->watchDisk(self->stopped_); }).detach();
  } catch (const std::system_error& error) {
    // A node whose disk nobody watches could fill it: it is not left running.
    node->kill();
    (void)node->waitAndRecord();
    return fail(Error{"local node did not start: " + threadStartFailure(error)});
  }
  superviseNode(node, *program, *log);
}

std::shared_ptr<EngineProcess> RuntimeState::launchNode(const std::filesystem::path& program, const OutputLog& log) {
  std::shared_ptr<EngineProcess> node;
  const NodeSettings settings = nodeCare_->settings();
  {
    const StopClaim claim(*this, &RuntimeState::enginesStarting_);
    if (!claim) return nullptr;  // stopped before the node was started: nothing to undo
    auto child = ChildProcess::start(program, nodeArguments(settings), log);
    if (!child) {
      fail(Error{"local node did not start: " + child.error().message});
      return nullptr;
    }
    node = std::make_shared<EngineProcess>(std::move(*child));
    // A stop that began during the start has taken the handles already and waits for this claim.
    std::unique_lock lock(mu_);
    if (stop_.raised()) {
      lock.unlock();
      node->kill();
      (void)node->waitAndRecord();
      return nullptr;
    }
    node_ = node;
  }
  nodeCare_->nodeStarted(settings);

  // The waiter hands the exit to the loop through a box of its own, so it never blocks, even once
  // the loop has ended.
  try {
    std::thread([self = shared_from_this(), node] {
      const auto exit = node->waitAndRecord();
      {
        std::lock_guard lock(self->loopMutex_);
        self->nodeEnds_.push_back({node, exit ? Error{exit->text()} : exit.error()});
      }
      self->loopWake_.notify_all();
    }).detach();
  } catch (const std::system_error& error) {
    // A node whose end nobody would notice is not left running.
    node->kill();
    (void)node->waitAndRecord();
    fail(Error{"local node did not start: " + threadStartFailure(error)});
    return nullptr;
  }
  return node;
}

bool RuntimeState::restartNode() {
  {
    std::lock_guard lock(loopMutex_);
    // A restart asked before the loop runs is served once it does: the node may have started
    // with the settings before the change.
    if (supervisionEnded_ || stop_.raised()) return false;
    restartWanted_ = true;
  }
  loopWake_.notify_all();
  return true;
}

void RuntimeState::superviseNode(std::shared_ptr<EngineProcess> node, const std::filesystem::path& program,
                                 const OutputLog& log) {
  stop_.onRaise([this] {
    std::lock_guard lock(loopMutex_);
    loopWake_.notify_all();
  });
  const auto period = timings_.pollPeriod;
  auto nextTick = std::chrono::steady_clock::now() + period;
  std::unique_lock lock(loopMutex_);
  // Ends that are not the running node's are those of nodes stopped for a restart.
  const auto endOfRunning = [&] {
    std::erase_if(nodeEnds_, [&](const NodeEnd& end) { return end.process != node; });
    return !nodeEnds_.empty();
  };
  for (;;) {
    loopWake_.wait_until(lock, nextTick, [&] { return stop_.raised() || endOfRunning() || restartWanted_; });
    if (stop_.raised()) return;
    if (endOfRunning()) {
      const Error end = nodeEnds_.front().outcome;
      lock.unlock();
      // Every end that no stop asked for needs attention, a clean one too: a node stopped from
      // outside (SIGTERM) exits with status 0, and the status must not stay "Node ready".
      fail(Error{"local node stopped; open node.log for details: " + end.message});
      return;
    }
    if (restartWanted_) {
      restartWanted_ = false;
      lock.unlock();
      // A change that came while the node was started may have been started with already.
      if (!nodeCare_->restartNeeded()) {
        nodeCare_->restartEnded();
        lock.lock();
        continue;
      }
      stopNode(*node);
      // The stopped node's miner and numbers went with it; the new one tells its own.
      updateSnapshot([this](Snapshot& snapshot) {
        if (stop_.raised()) return;
        snapshot.state = "Starting local node";
        snapshot.mining = false;
        snapshot.hashRate = 0;
      });
      node = launchNode(program, log);
      if (!node) {
        nodeCare_->restartEnded();
        return;
      }
      lock.lock();
      nextTick = std::chrono::steady_clock::now() + period;
      continue;
    }
    if (std::chrono::steady_clock::now() < nextTick) continue;
    lock.unlock();
    poll();
    lock.lock();
    // Ticks that fell due during the poll collapse into one, which runs at once.
    nextTick += period;
    const auto now = std::chrono::steady_clock::now();
    if (nextTick <= now) nextTick += ((now - nextTick) / period) * period;
  }
}

void RuntimeState::poll() {
  const auto info = daemonCall("/get_info", {});
  if (!info) {
    return updateSnapshot([this](Snapshot& snapshot) {
      if (!stop_.raised()) snapshot.state = "Starting local node";
    });
  }
  const auto& result = resultObject(*info);
  const std::uint64_t height = uintMember(result, "height");
  const std::uint64_t targetHeight = uintMember(result, "target_height");
  const auto peers = static_cast<std::int64_t>(uintMember(result, "incoming_connections_count") +
                                               uintMember(result, "outgoing_connections_count"));
  const bool synchronized = boolMember(result, "synchronized") && peers > 0;
  const std::uint64_t poolSize = uintMember(result, "tx_pool_size");
  history_->noteChainPace(uintMember(result, "difficulty"), uintMember(result, "target"));

  bool walletOpen = false;
  bool walletRuns = false;
  bool startWallet = false;
  {
    std::unique_lock lock(mu_);
    // A chain stopped while this poll ran keeps the status the stop left, such as a full disk's.
    if (stop_.raised()) return;
    snapshot_.height = height;
    snapshot_.targetHeight = targetHeight;
    snapshot_.peers = peers;
    snapshot_.synchronized = synchronized;
    snapshot_.state = peers == 0 ? "Finding peers" : synchronized ? "Node ready" : "Syncing blockchain";
    snapshot_.error.clear();
    // Looked at under the lock, so that a wallet just created cannot be written over as missing.
    snapshot_.walletExists = walletExists();
    walletOpen = snapshot_.walletOpen;
    walletRuns = wallet_ && !wallet_->exited() && snapshot_.walletExists;
    // A start under way is left to finish: a second starter would only wait beside it, and a
    // poll every two seconds during a long readiness wait would pile them up.
    if (!wallet_ && !walletStarting_) startWallet = walletStarting_ = true;
  }
  if (startWallet) {
    try {
      std::thread([self = shared_from_this()] { (void)self->startClaimedWallet(); }).detach();
    } catch (const std::system_error&) {
      // No thread to start it on: the claim falls, and the next poll tries again.
      std::unique_lock lock(mu_);
      walletStarting_ = false;
    }
  }

  if (const auto mining = daemonCall("/mining_status", {})) {
    const auto& status = resultObject(*mining);
    const bool active = boolMember(status, "active");
    const double speed = floatMember(status, "speed");
    const std::uint64_t threads = active ? uintMember(status, "threads_count") : 0;
    if (active) history_->noteMiningRate(speed, threads);
    history_->noteMiningThreads(threads);
    updateSnapshot([&](Snapshot& snapshot) {
      snapshot.mining = active;
      snapshot.hashRate = speed;
    });
  }
  // The rate is the last one known, as on the dashboard, when the node did not tell it this time.
  history_->record({unixMilliseconds(), height, targetHeight, peers, snapshot().hashRate});
  if (walletOpen) {
    pollWallet();
    // Arrivals are read only on a synchronized node: a wallet's first reading takes everything up
    // to the network's newest block as seen, and a node still catching up (or without peers, whose
    // target height is 0) knows too low a height, so a restored wallet's past would come as new.
    // The node's heights count blocks: the newest one's height is one less.
    if (synchronized) noticeArrivals(poolSize, height > 0 ? height - 1 : 0);
  }
  // An open that outlived its time limit may still have opened the wallet in the engine: the
  // status follows the engine, so that an unlock is never refused for a wallet already open.
  else if (walletRuns) learnWhetherWalletOpen();
}

void RuntimeState::pollWallet() {
  if (const auto answer = walletCall("get_address", {})) {
    const std::string address = textMember(resultObject(*answer), "address");
    updateSnapshot([&](Snapshot& snapshot) { snapshot.address = address; });
  }
  if (const auto answer = walletCall("get_balance", {{"account_index", 0}})) {
    const auto& result = resultObject(*answer);
    const std::uint64_t balance = uintMember(result, "balance");
    const std::uint64_t unlocked = uintMember(result, "unlocked_balance");
    updateSnapshot([&](Snapshot& snapshot) {
      snapshot.balance = balance;
      snapshot.unlockedBalance = unlocked;
    });
  }
}

void RuntimeState::noticeArrivals(std::uint64_t poolSize, std::uint64_t chainHeight) {
  const Snapshot now = snapshot();
  if (!now.walletOpen) return;
  notices_->afterWalletPoll({now.address, now.height, now.balance, now.unlockedBalance, poolSize}, chainHeight,
                            [this] { return readIncomingTransfers(); });
}

}  // namespace lanvex
