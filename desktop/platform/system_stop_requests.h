// Requests to stop that the system makes other than by a signal. A Windows program without a
// window hears none of them: the end of the user's session (log-off, restart, shut-down) would end
// it outright, and its engines with it through the job object, before they could save anything,
// and a polite close (taskkill without /F) would be refused. A hidden window takes both there,
// and holds the session's end back while the launcher stops in order. Elsewhere the hang-up and
// terminate signals carry them, and the stop signals take those.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/tray_icon.h"

namespace lanvex {

class SystemStopRequests {
 public:
  // Calls `onStop`, from a thread of its own, at each such request; after the end of the session
  // it keeps the session from ending until this object is destroyed or `holdLimit` has passed.
  SystemStopRequests(std::function<void()> onStop, std::chrono::milliseconds holdLimit);
  ~SystemStopRequests();
  SystemStopRequests(const SystemStopRequests&) = delete;
  SystemStopRequests& operator=(const SystemStopRequests&) = delete;

  // Why the requests will not be heard, or empty when they will be.
  const std::string& failure() const;

  // Shows the notification-area icon on the same hidden window, until this object is destroyed;
  // nothing where there is no such window. Called once.
  void showTrayIcon(TrayIconCommands commands);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace lanvex
