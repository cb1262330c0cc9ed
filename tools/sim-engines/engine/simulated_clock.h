// Simulated time: real time since the engine started, multiplied by a time scale, so that tests
// can run a whole synchronisation in a second while the demo takes a realistic minute.
#pragma once

#include <chrono>
#include <string_view>

#include "util/result.h"

namespace lanvex::sim {

// The environment variable that sets the time scale.
inline constexpr std::string_view timeScaleVariable = "LANVEX_SIM_TIME_SCALE";

class SimulatedClock {
 public:
  // A clock that starts at 0 now and runs `scale` times as fast as real time.
  explicit SimulatedClock(double scale);

  // Simulated seconds since the clock was made.
  double seconds() const;

 private:
  std::chrono::steady_clock::time_point start_;
  double scale_;
};

// LANVEX_SIM_TIME_SCALE read as a positive number of at most 10000; 1 when unset or empty.
Result<double> timeScaleFromEnvironment();

}  // namespace lanvex::sim
