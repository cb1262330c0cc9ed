#include "launcher/stop_signals.h"

#include <signal.h>

#include <csignal>

#include "platform/log.h"
#include "util/thread_failure.h"

namespace lanvex {

namespace {

constexpr int stopSignalNumbers[] = {
    SIGINT, SIGTERM,
#if defined(SIGHUP)
    SIGHUP,
#endif
};

// A hang-up that the launcher was started to ignore, as nohup does, asks it to outlive its
// terminal: catching it would undo that.
bool ignoredSinceStart(int number) {
#if defined(SIGHUP)
  struct sigaction current {};
  return number == SIGHUP && ::sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
#else
  (void)number;
  return false;
#endif
}

// How long the end of a session may wait for the stop: the engines' own limits, with room for
// the actions under way to end first.
constexpr std::chrono::seconds sessionEndHoldLimit{30};

}  // namespace

StopSignals::StopSignals(OneShotSignal& wake)
    : signals_(std::in_place, io_), systemRequests_([&wake] { wake.raise(); }, sessionEndHoldLimit) {
  if (!systemRequests_.failure().empty()) logLine(systemRequests_.failure());
  for (const int number : stopSignalNumbers) {
    if (!ignoredSinceStart(number)) signals_->add(number);
  }
  arm(wake);
  try {
    thread_ = std::thread([this] { io_.run(); });
  } catch (const std::system_error& error) {
    failure_ = threadStartFailure(error);
  }
}

StopSignals::~StopSignals() {
  io_.stop();
  if (thread_.joinable()) thread_.join();
  // Closing the set would give the signals back their default action; they stay ignored.
  signals_.reset();
  for (const int number : stopSignalNumbers) std::signal(number, SIG_IGN);
}

void StopSignals::arm(OneShotSignal& wake) {
  signals_->async_wait([this, &wake](const boost::system::error_code& error, int) {
    if (error) return;
    wake.raise();
    arm(wake);
  });
}

}  // namespace lanvex
