// How a simulated engine's process ends: a stop request over RPC, SIGINT or SIGTERM (both
// ignored while the ignore-stop switch is on), or the exit switch, which ends the process at once
// with the status it names, as a crashing engine would.
#pragma once

#include <chrono>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include "engine/faults.h"
#include "util/one_shot_signal.h"

namespace lanvex::sim {

class EngineLifecycle {
 public:
  // Starts watching the signals and the exit switch of `role`.
  explicit EngineLifecycle(EngineRole role);
  // Stops watching.
  ~EngineLifecycle();
  EngineLifecycle(const EngineLifecycle&) = delete;
  EngineLifecycle& operator=(const EngineLifecycle&) = delete;

  // Asks the engine to stop; the thread in `waitForStop` then winds it down.
  void requestStop() { stop_.raise(); }

  // Blocks until a stop has been requested.
  void waitForStop() const { stop_.wait(); }

  // Waits for `duration` or until a stop is requested; answers true when it was.
  bool stopWithin(std::chrono::milliseconds duration) const { return stop_.waitFor(duration); }

  EngineRole role() const { return role_; }

 private:
  void watchSignals();
  void watchExitSwitch();

  const EngineRole role_;
  const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  OneShotSignal stop_;
  boost::asio::io_context signalContext_;
  boost::asio::signal_set signals_;
  std::jthread signalThread_;
  std::jthread exitThread_;
};

}  // namespace lanvex::sim
