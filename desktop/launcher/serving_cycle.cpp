#include "launcher/serving_cycle.h"

#include <csignal>
#include <optional>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include "launcher/dashboard_url.h"
#include "util/log.h"
#include "util/random_secret.h"
#include "util/thread_failure.h"

namespace lanvex {

namespace {

std::string withError(const std::string& format, const std::string& error) {
  std::string line = format;
  if (const auto at = line.find("%v"); at != std::string::npos) line.replace(at, 2, error);
  return line;
}

// Receives the interrupt, terminate and hang-up signals while it lives. Each raises `wake`; once
// subscribed, the signals no longer end the process, so a second one cannot cut the stop short.
// A closed terminal sends the hang-up, which would otherwise end the launcher without stopping
// its engines. Afterwards they are ignored: the stop has run and the process is about to end,
// which a late signal must not turn into a death by signal.
class StopSignals {
 public:
  explicit StopSignals(OneShotSignal& wake) : signals_(std::in_place, io_, SIGINT, SIGTERM) {
#if defined(SIGHUP)
    signals_->add(SIGHUP);
#endif
    arm(wake);
    try {
      thread_ = std::thread([this] { io_.run(); });
    } catch (const std::system_error& error) {
      failure_ = threadStartFailure(error);
    }
  }
  ~StopSignals() {
    io_.stop();
    if (thread_.joinable()) thread_.join();
    // Closing the set would give the signals back their default action; they stay ignored.
    signals_.reset();
    for (const int number : stopSignalNumbers) std::signal(number, SIG_IGN);
  }

  // Why no signal will be received, or empty when they will be.
  const std::string& failure() const { return failure_; }

 private:
  void arm(OneShotSignal& wake) {
    signals_->async_wait([this, &wake](const boost::system::error_code& error, int) {
      if (error) return;
      wake.raise();
      arm(wake);
    });
  }

  boost::asio::io_context io_;
  static constexpr int stopSignalNumbers[] = {
      SIGINT, SIGTERM,
#if defined(SIGHUP)
      SIGHUP,
#endif
  };
  std::optional<boost::asio::signal_set> signals_;
  std::thread thread_;
  std::string failure_;
};

}  // namespace

void runServingCycle(const ServingMode& mode, ServingSettings settings) {
  auto server = http::Server::listen("127.0.0.1", 0, settings.limits);
  if (!server) logFatal(server.error().message);
  auto token = randomSecret(32);
  if (!token) logFatal(token.error().message);

  // Shared with the stop events' callbacks, which may run after the cycle has returned.
  auto wake = std::make_shared<OneShotSignal>();
  // Subscribed before anything is started: a signal that came between the start of an engine and
  // the subscription would end the launcher at once and leave the engine running.
  StopSignals signals(*wake);
  if (!signals.failure().empty()) logFatal(signals.failure());

  const std::string format = mode.serveErrorFormat;
  const Status serving =
      (*server)->start(mode.routes(*token), [format](const std::string& error) { logLine(withError(format, error)); });
  if (!serving) logFatal(serving.error().message);
  if (!wake->raised()) {
    mode.start();
    const std::string url = dashboardUrl((*server)->port(), *token);
    if (settings.publish) {
      settings.publish(url);
    } else {
      publishDashboardUrl(url);
    }
  }

  for (OneShotSignal* event : mode.stopEvents) event->onRaise([wake] { wake->raise(); });
  wake->wait();
  mode.stop();
  (*server)->shutdown(settings.gracefulStopLimit);
}

}  // namespace lanvex
