// Stopping a chain: the work a stop lets finish (engine starts and dashboard actions under way),
// then the wallet engine and the node engine, each killed when it outlives its limit.
#include <algorithm>
#include <thread>

#include "chain/runtime_state.h"
#include "http/responses.h"
#include "platform/log.h"

namespace lanvex {

void waitThenKill(EngineProcess& process, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (process.exited()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  process.kill();
  // A killed process ends at once; a launcher that returned first could exit before it.
  constexpr auto killTakes = std::chrono::seconds(2);
  const auto killed = std::chrono::steady_clock::now() + killTakes;
  while (!process.exited() && std::chrono::steady_clock::now() < killed) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

RuntimeState::StopClaim::StopClaim(RuntimeState& runtime, int RuntimeState::*count) : runtime_(runtime), count_(count) {
  std::unique_lock lock(runtime_.mu_);
  if (runtime_.stop_.raised()) return;
  ++(runtime_.*count_);
  claimed_ = true;
}

RuntimeState::StopClaim::~StopClaim() {
  if (!claimed_) return;
  {
    std::unique_lock lock(runtime_.mu_);
    --(runtime_.*count_);
  }
  runtime_.claimReleased_.notify_all();
}

void RuntimeState::runAction(Work work, http::Request& request, http::Response& response) {
  const StopClaim claim(*this, &RuntimeState::actionsRunning_);
  if (!claim) return http::writeError(response, 409, "the chain is stopping");
  work(*this, request, response);
}

void RuntimeState::runWalletAction(Work work, http::Request& request, http::Response& response) {
  const StopClaim claim(*this, &RuntimeState::actionsRunning_);
  if (!claim) return http::writeError(response, 409, "the chain is stopping");
  const std::unique_lock turn(walletTurn_, std::try_to_lock);
  if (!turn) return http::writeError(response, 409, "finish the current wallet action first");
  // Readings under way finish first; a reading is no reason to refuse the action.
  const std::unique_lock alone(walletReadings_);
  work(*this, request, response);
}

void RuntimeState::runWalletReading(Work work, http::Request& request, http::Response& response) {
  const StopClaim claim(*this, &RuntimeState::actionsRunning_);
  if (!claim) return http::writeError(response, 409, "the chain is stopping");
  const std::shared_lock turn(walletReadings_);
  work(*this, request, response);
}

namespace {

// Asks the engine to stop and waits for it, killing it when it outlives `limit`; the request is
// part of that limit (each of its two exchanges may take half), so that an engine that answers
// slowly or not at all cannot stretch the stop.
template <class Ask>
void stopEngine(EngineProcess& process, std::chrono::milliseconds limit, Ask ask) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // An engine that cannot take the stop request, such as one still starting whose RPC is not
  // listening yet, is asked by signal instead of being left to run until it is killed.
  if (!ask(limit / 2)) process.askToEnd();
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  waitThenKill(process, std::max(left, std::chrono::milliseconds(0)));
}

}  // namespace

void RuntimeState::shutdown() {
  stop_.raise();
  std::shared_ptr<EngineProcess> wallet;
  std::shared_ptr<EngineProcess> node;
  {
    std::unique_lock lock(mu_);
    // The engine starts and the actions under way when the stop came are let finish, for a while.
    // A start either records its process, which is then stopped here, or sees the stop and ends
    // the process itself. An action has the answer of an engine call already sent (a wallet being
    // created is created whole), and no new call begins but for the words of a wallet just
    // created, shown this once. A call can take its whole time limit, longer than a stop may take
    // (the end of a Windows session allows 30 s in all), so past one deadline for both the
    // engines stop all the same.
    const auto deadline = std::chrono::steady_clock::now() + timings_.actionStopLimit;
    claimReleased_.wait_until(lock, deadline, [this] { return enginesStarting_ == 0 && actionsRunning_ == 0; });
    wallet = wallet_;
    node = node_;
  }
  if (wallet) {
    stopEngine(*wallet, timings_.walletStopLimit,
               [this](std::chrono::milliseconds limit) { return postToWallet("stop_wallet", {}, limit).answer.ok(); });
  }
  if (node) stopNode(*node);
  std::vector<std::shared_ptr<void>> kept;
  {
    std::unique_lock lock(mu_);
    kept.swap(keptUntilShutDown_);
  }
}

void RuntimeState::stopNode(EngineProcess& node) {
  stopEngine(node, timings_.nodeStopLimit,
             [this](std::chrono::milliseconds limit) { return postToNode("/stop_daemon", {}, limit).ok(); });
}

void RuntimeState::stopForFullDisk(const std::string& message) {
  logLine(message);
  // Raised first, so that no poll under way writes over the reason.
  stop_.raise();
  fail(Error{message});
  // The miner first, then the engines as a stop always takes them: the wallet saved and closed
  // before the node it reads goes.
  if (snapshot().mining) (void)postToNode("/stop_mining", {});
  shutdown();
}

void RuntimeState::keepUntilShutDown(std::shared_ptr<void> keepsake) {
  std::unique_lock lock(mu_);
  keptUntilShutDown_.push_back(std::move(keepsake));
}

}  // namespace lanvex
