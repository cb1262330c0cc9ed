#include "engine/engine_lifecycle.h"

#include <csignal>
#include <cstdlib>
#include <string>

#include "engine/engine_log.h"

namespace lanvex::sim {
namespace {

constexpr std::chrono::milliseconds exitSwitchPeriod{50};

}  // namespace

EngineLifecycle::EngineLifecycle(EngineRole role) : role_(role), signals_(signalContext_, SIGINT, SIGTERM) {
  watchSignals();
  signalThread_ = std::jthread([this] { signalContext_.run(); });
  exitThread_ = std::jthread([this] { watchExitSwitch(); });
}

EngineLifecycle::~EngineLifecycle() {
  stop_.raise();
  signalContext_.stop();
}

void EngineLifecycle::watchSignals() {
  signals_.async_wait([this](const boost::system::error_code& error, int signalNumber) {
    if (error) return;
    const Result<Faults> faults = readFaults(role_);
    if (faults && faults->ignoreStop) {
      logLine("ignoring signal " + std::to_string(signalNumber) + " as the ignore-stop switch asks");
      watchSignals();
      return;
    }
    logLine("stopping on signal " + std::to_string(signalNumber));
    requestStop();
  });
}

void EngineLifecycle::watchExitSwitch() {
  while (!stop_.waitFor(exitSwitchPeriod)) {
    const Result<Faults> faults = readFaults(role_);
    if (!faults || !faults->exitAfter) continue;
    if (std::chrono::steady_clock::now() - started_ < *faults->exitAfter) continue;
    logLine("exiting with status " + std::to_string(faults->exitStatus) + " as the exit switch asks");
    std::_Exit(faults->exitStatus);
  }
}

}  // namespace lanvex::sim
