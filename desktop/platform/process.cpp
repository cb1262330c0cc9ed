#include "platform/process.h"

#include <charconv>
#include <cstdint>

namespace lanvex {

std::string ProcessExit::text() const {
  if (signaled) {
    std::string text = "signal: " + signalName(code);
    if (coreDumped) text += " (core dumped)";
    return text;
  }
  // Windows reports crashes as large status values such as 0xc0000005, which read best in
  // hexadecimal; ordinary exit statuses stay decimal.
  const auto status = static_cast<std::uint32_t>(code);
  if (status >= (1u << 16)) {
    char digits[8];
    const auto end = std::to_chars(digits, digits + sizeof digits, status, 16).ptr;
    return "exit status 0x" + std::string(digits, end);
  }
  return "exit status " + std::to_string(code);
}

Result<ChildProcess> ChildProcess::start(const std::filesystem::path& program,
                                         const std::vector<std::string>& arguments,
                                         const std::filesystem::path& outputLog) {
  Result<OutputLog> log = OutputLog::open(outputLog);
  if (!log) return log.error();
  return start(program, arguments, *log);
}

}  // namespace lanvex
