#include "launcher/serving_cycle.h"

#include "launcher/dashboard_url.h"
#include "launcher/stop_signals.h"
#include "platform/log.h"
#include "util/random_secret.h"

namespace lanvex {

namespace {

std::string withError(const std::string& format, const std::string& error) {
  std::string line = format;
  if (const auto at = line.find("%v"); at != std::string::npos) line.replace(at, 2, error);
  return line;
}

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
    if (mode.announce) mode.announce(url);
    std::optional<std::filesystem::path> page;
    if (mode.claim) {
      if (Status written = mode.claim->publishAddress(url); written) {
        page = mode.claim->dashboardPage();
      } else {
        logLine(written.error().message);
      }
    }
    if (settings.publish) {
      settings.publish(url, page);
    } else {
      publishDashboardUrl(url, page, dashboardLogPrefix, mode.browser);
    }
    if (mode.trayState) {
      // A click on "Open dashboard" asks for the browser, which LANVEX_NO_BROWSER does not forbid:
      // that keeps the launcher from opening one by itself. Once the stop has begun the address is
      // withdrawn, and there is no dashboard to open.
      const auto openDashboard = [url, page, wake] {
        if (!wake->raised()) publishDashboardUrl(url, page, dashboardLogPrefix, std::nullopt, openBrowser);
      };
      signals.showTrayIcon({mode.trayState, mode.trayBalloons, openDashboard, mode.stopMining, [wake] { wake->raise(); }});
    }
  }

  for (OneShotSignal* event : mode.stopEvents) event->onRaise([wake] { wake->raise(); });
  wake->wait();
  if (mode.claim) {
    if (Status withdrawn = mode.claim->withdrawAddress(); !withdrawn) logLine(withdrawn.error().message);
  }
  mode.stop();
  (*server)->shutdown(settings.gracefulStopLimit);
}

}  // namespace lanvex
