#include "platform/log.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

#include "platform/private_file.h"
#include "platform/terminal.h"

namespace lanvex {

namespace {

std::string utcStamp() {
  using namespace std::chrono;
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date(day);
  const hh_mm_ss time(now - day);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d/%02u/%02u %02d:%02d:%02d ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return stamp;
}

std::mutex logMutex;

// Guarded by logMutex, and never destroyed: a thread may still log while the process ends.
std::optional<std::filesystem::path>& logFile() {
  static auto* file = new std::optional<std::filesystem::path>();
  return *file;
}

// Called with logMutex held. A file that cannot be written loses the line: there is nowhere left
// to say so.
void appendToLogFile(const std::filesystem::path& file, std::string_view line) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (!error && size >= logFileLimit) {
    std::filesystem::path older = file;
    older += ".1";
    // Every thread's logging waits here: a held copy costs the rotation, never a pause.
    (void)replacePath(file, older, WhenHeld::fail);
  }
  (void)appendToPrivateFile(file, line);
}

}  // namespace

void logLine(std::string_view message) {
  std::string line = utcStamp();
  line.append(message);
  line += '\n';
  std::lock_guard lock(logMutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  if (logFile()) appendToLogFile(*logFile(), line);
}

void keepLogFileWhenStandardErrorIsGone(const std::filesystem::path& file) {
  if (!standardErrorLeadsNowhere()) return;
  std::lock_guard lock(logMutex);
  logFile() = file;
}

void logFatal(std::string_view message) {
  logLine(message);
  std::exit(1);
}

}  // namespace lanvex
