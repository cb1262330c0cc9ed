#include "engine/engine_log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace lanvex::sim {

void logLine(std::string_view text) {
  static std::mutex mutex;
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &utc);
  const std::lock_guard lock(mutex);
  std::fprintf(stdout, "%s.%03d %.*s\n", stamp, static_cast<int>(milliseconds), static_cast<int>(text.size()),
               text.data());
  std::fflush(stdout);
}

}  // namespace lanvex::sim
