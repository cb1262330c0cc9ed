// The interrupt, terminate and hang-up signals, and the end of the user's session, as a request to
// stop. A closed terminal sends the hang-up, which would otherwise end the launcher without
// stopping its engines or removing its temporary files; a hang-up ignored from the start (nohup)
// stays ignored.
#pragma once

#include <optional>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include "platform/session_end.h"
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

 private:
  void arm(OneShotSignal& wake);

  boost::asio::io_context io_;
  std::optional<boost::asio::signal_set> signals_;
  std::thread thread_;
  std::string failure_;
  // The end of the user's session asks for the same stop, and waits for it while this lives.
  SessionEndWatch sessionEnd_;
};

}  // namespace lanvex
