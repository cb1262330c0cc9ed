// Test helper: changes one environment variable for the length of a scope.
#pragma once

#include <optional>
#include <string>

#include "platform/paths.h"

#if defined(_WIN32)
#include "platform/wide_text.h"
#include "platform/windows_headers.h"
#else
#include <cstdlib>
#endif

namespace lanvex {

// Sets (or, with nullopt, removes) a variable and puts the earlier state back on destruction.
// The change is the process's own environment, which the launcher reads and children inherit.
class ScopedEnvironmentVariable {
 public:
  ScopedEnvironmentVariable(std::string name, const std::optional<std::string>& value)
      : name_(std::move(name)), earlier_(environmentVariable(name_)) {
    apply(value);
  }
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;
  ~ScopedEnvironmentVariable() { apply(earlier_); }

 private:
  void apply(const std::optional<std::string>& value) {
#if defined(_WIN32)
    // The C runtime's own copy (getenv, _putenv) cannot hold an empty value; the system's can.
    SetEnvironmentVariableW(utf8ToUtf16(name_).c_str(), value ? utf8ToUtf16(*value).c_str() : nullptr);
#else
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
#endif
  }

  std::string name_;
  std::optional<std::string> earlier_;
};

}  // namespace lanvex
