#include "engine/engine_log.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

namespace lanvex::sim {

void logLine(std::string_view text) {
  static std::mutex mutex;
  using namespace std::chrono;
  const auto now = floor<milliseconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date(day);
  const hh_mm_ss time(now - day);
  const std::lock_guard lock(mutex);
  std::fprintf(stdout, "%04d-%02u-%02u %02d:%02d:%02d.%03d %.*s\n", static_cast<int>(date.year()),
               static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
               static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
               static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()),
               static_cast<int>(text.size()), text.data());
  std::fflush(stdout);
}

}  // namespace lanvex::sim
