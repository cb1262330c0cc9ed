#include "launcher/stop_signals.h"

#include <csignal>

#include "util/thread_failure.h"

namespace lanvex {

namespace {

constexpr int stopSignalNumbers[] = {
    SIGINT, SIGTERM,
#if defined(SIGHUP)
    SIGHUP,
#endif
};

}  // namespace

StopSignals::StopSignals(OneShotSignal& wake) : signals_(std::in_place, io_) {
  for (const int number : stopSignalNumbers) signals_->add(number);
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
