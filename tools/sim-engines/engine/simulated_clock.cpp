#include "engine/simulated_clock.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "util/text.h"

namespace lanvex::sim {

SimulatedClock::SimulatedClock(double scale) : start_(std::chrono::steady_clock::now()), scale_(scale) {}

double SimulatedClock::seconds() const {
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
  return elapsed.count() * scale_;
}

Result<double> timeScaleFromEnvironment() {
  const char* value = std::getenv(std::string(timeScaleVariable).c_str());
  const std::string_view text = trimSpace(value == nullptr ? "" : value);
  if (text.empty()) return 1.0;
  double scale = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), scale);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(scale) || scale <= 0 ||
      scale > 10000) {
    return Error{std::string(timeScaleVariable) + "=" + quoted(text) + ": expected a number above 0 and at most 10000"};
  }
  return scale;
}

}  // namespace lanvex::sim
