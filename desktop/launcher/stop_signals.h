// The interrupt, terminate and hang-up signals, and the system's other requests to stop (on
// Windows: the end of the session, a polite close), as a request to stop. A closed terminal sends
// the hang-up, which would otherwise end the launcher without stopping its engines or removing its
// temporary files; a hang-up ignored from the start (nohup) stays ignored.
#pragma once

#include <optional>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include "platform/system_stop_requests.h"
#include "util/one_shot_signal.h"

namespace lanvex {

// Receives the signals while it lives. Each raises `wake`; once subscribed, the signals no longer
// end the process, so a second one cannot cut the stop short. Afterwards they are ignored: the
// stop has run and the process is about to end, which a late signal must not turn into a death
// by signal.
class StopSignals {
 public:
  explicit StopSignals(OneShotSignal& wake);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Why no signal will be received, or empty when they will be.
  const std::string& failure() const { return failure_; }

  // The notification-area icon on the window that takes the system's requests (Windows only).
  void showTrayIcon(TrayIconCommands commands) { systemRequests_.showTrayIcon(std::move(commands)); }

 private:
  void arm(OneShotSignal& wake);

  boost::asio::io_context io_;
  std::optional<boost::asio::signal_set> signals_;
  std::thread thread_;
  std::string failure_;
  // The system's other requests to stop (the end of the session, a polite close) ask for the same
  // stop; the end of the session waits for it while this lives.
  SystemStopRequests systemRequests_;
};

}  // namespace lanvex
