#include <system_error>
#include <thread>

#include "chain/runtime_state.h"
#include "util/thread_failure.h"

namespace lanvex {

namespace {

const char* const stoppingRefusal = "wallet service did not start because the chain is stopping";

}  // namespace

Status RuntimeState::ensureWalletRPC() {
  {
    std::unique_lock lock(mu_);
    if (wallet_ || walletStarting_) {
      lock.unlock();
      return waitWalletRPC();
    }
    walletStarting_ = true;
  }
  return startClaimedWallet();
}

std::shared_ptr<EngineProcess> RuntimeState::recordedWallet() const {
  std::shared_lock lock(mu_);
  return wallet_;
}

Status RuntimeState::startClaimedWallet() {
  // Only one start at a time; the flag falls after everything below, the readiness wait included.
  struct ClearStarting {
    RuntimeState& runtime;
    ~ClearStarting() {
      std::unique_lock lock(runtime.mu_);
      runtime.walletStarting_ = false;
    }
  } clearStarting{*this};

  const auto program = executable(manifest_.walletExecutable);
  if (!program) return program.error();
  auto log = OutputLog::open(root_ / "wallet.log");
  if (!log) return log.error();
  std::shared_ptr<EngineProcess> engine;
  {
    const StopClaim claim(*this, &RuntimeState::enginesStarting_);
    if (!claim) return Error{stoppingRefusal};
    auto child = ChildProcess::start(*program, walletArguments(), *log);
    if (!child) return child.error();
    engine = std::make_shared<EngineProcess>(std::move(*child));
    std::unique_lock lock(mu_);
    // A stop that began during the start waits for this claim; it is the stop's own check.
    const bool stopped = stop_.raised();
    if (wallet_ || stopped) {
      lock.unlock();
      engine->kill();
      (void)engine->waitAndRecord();
      if (stopped) return Error{stoppingRefusal};
      return {};
    }
    wallet_ = engine;
  }

  // The exit watcher keeps the launcher's copy of the log until the engine ends.
  const auto forget = [this, engine] {
    std::unique_lock lock(mu_);
    if (wallet_ == engine) {
      wallet_.reset();
      snapshot_.walletOpen = false;
    }
  };
  try {
    std::thread([self = shared_from_this(), engine, forget, log = std::move(*log)]() mutable {
      (void)engine->waitAndRecord();
      { [[maybe_unused]] const OutputLog closed = std::move(log); }
      forget();
    }).detach();
  } catch (const std::system_error& error) {
    // An engine whose end nobody would notice is not left running.
    engine->kill();
    (void)engine->waitAndRecord();
    forget();
    return Error{threadStartFailure(error)};
  }

  return waitWalletRPC();
}

Status RuntimeState::waitWalletRPC() {
  const auto deadline = std::chrono::steady_clock::now() + timings_.walletReadyWait;
  while (std::chrono::steady_clock::now() < deadline) {
    if (walletCall("get_version", {})) return {};
    // The stop waits for the actions that wait here, and is about to end the engine anyway.
    if (stop_.waitFor(timings_.walletReadyRetry)) return Error{stoppingRefusal};
  }
  return Error{"wallet service did not become ready; open wallet.log for details"};
}

}  // namespace lanvex
