// The shape both interactive modes share: listen on a random loopback port, draw the dashboard
// token, serve the mode's routes in the background, publish the dashboard address in the mode's
// claimed folder and show it, wait for a signal or one of the mode's stop events, withdraw the
// address, run the mode's stop action, close the server.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "http/http_message.h"
#include "http/server.h"
#include "instance/folder_claim.h"
#include "launcher/dashboard_url.h"
#include "platform/tray_icon.h"
#include "util/one_shot_signal.h"

namespace lanvex {

struct ServingMode {
  // Builds the mode's whole request handling from the dashboard token.
  std::function<http::RouteSet(const std::string& token)> routes;
  // Starts the mode's background work once the server serves; returns at once.
  std::function<void()> start;
  // Told the dashboard address once the server serves, before the user is shown it; optional.
  std::function<void(const std::string& url)> announce;
  // The folder the mode works in, claimed for it: second starts find the address there while the
  // dashboard serves, and the browser is opened on its forwarding page. Optional; it must outlive
  // the cycle.
  FolderClaim* claim = nullptr;
  // Events besides a signal that end the serving phase. They must outlive the cycle.
  std::vector<OneShotSignal*> stopEvents;
  // What the notification-area icon shows (Windows), the notices it shows as balloons, and what
  // its "Stop mining" does; the icon's other commands open the dashboard and stop as a signal
  // does. Optional.
  std::function<TrayIconState()> trayState;
  std::function<std::vector<TrayBalloon>()> trayBalloons;
  std::function<void()> stopMining;
  // Runs on the main thread after the wait, once the address has been withdrawn: a second start
  // that comes during the stop then waits for the folder instead of being sent here.
  std::function<void()> stop;
  // The log line for a serving error, with "%v" where the error text goes.
  std::string serveErrorFormat;
  // Whether the default publishing opens the browser.
  BrowserChoice browser = BrowserChoice::open;
};

struct ServingSettings {
  http::ServerLimits limits;
  std::chrono::milliseconds gracefulStopLimit{3000};
  // Shows the dashboard address, given the forwarding page when there is one; the browser or the
  // log by default.
  std::function<void(const std::string& url, const std::optional<std::filesystem::path>& page)> publish;
};

// Runs the cycle and returns once the mode has stopped and the server is closed. A failure to
// listen or to draw the token is fatal (log line, exit status 1).
void runServingCycle(const ServingMode& mode, ServingSettings settings = {});

}  // namespace lanvex
