#include "platform/paths.h"

#include "util/clean_path.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <sched.h>
#include <unistd.h>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

#include "platform/system_error.h"

namespace lanvex {

Result<std::filesystem::path> executablePath() {
#if defined(__linux__)
  const char* const link = "/proc/self/exe";
  std::string target(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink(link, target.data(), target.size());
    if (length < 0) return Error{std::string("readlink ") + link + ": " + systemErrorText(errno)};
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      break;
    }
    target.resize(target.size() * 2);
  }
  // The kernel marks an executable that was replaced or removed since it started.
  constexpr std::string_view deletedMark = " (deleted)";
  if (target.size() > deletedMark.size() && target.ends_with(deletedMark)) {
    target.resize(target.size() - deletedMark.size());
  }
  return std::filesystem::path(target);
#elif defined(__APPLE__)
  std::uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);  // learns the size needed, the terminating zero included
  std::string target(size, '\0');
  if (_NSGetExecutablePath(target.data(), &size) != 0) return Error{"executable path is not available"};
  target.resize(std::strlen(target.c_str()));
  // The path is the one the process was started by, which may be relative or pass through links.
  std::error_code error;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(target, error);
  if (error) return Error{"executable path: " + systemErrorText(error.value())};
  return canonical;
#else
  return Error{"executable path is not available on this system"};
#endif
}

std::optional<std::string> environmentVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

Result<std::filesystem::path> userConfigDir() {
  const std::string home = environmentVariable("HOME").value_or("");
#if defined(__APPLE__)
  if (home.empty()) return Error{"$HOME is not defined"};
  return std::filesystem::path(home) / "Library" / "Application Support";
#else
  // A relative $XDG_CONFIG_HOME is invalid by the base directory rules and is ignored.
  const std::string configHome = environmentVariable("XDG_CONFIG_HOME").value_or("");
  if (!configHome.empty() && configHome.front() == '/') return std::filesystem::path(configHome);
  if (home.empty()) return Error{"neither $XDG_CONFIG_HOME nor $HOME are defined"};
  return std::filesystem::path(home) / ".config";
#endif
}

unsigned logicalProcessorCount() {
#if defined(__linux__)
  // The affinity mask is what this process may really use, which a container or taskset narrows.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1u;
}

std::filesystem::path cleanFilePath(const std::filesystem::path& path) { return cleanPath(path.native()); }

}  // namespace lanvex
