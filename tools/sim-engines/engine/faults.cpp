#include "engine/faults.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "engine/private_file.h"
#include "util/text.h"

namespace lanvex::sim {
namespace {

using Settings = std::map<std::string, std::string, std::less<>>;

// A gibibyte a second fills any test's disk at once.
constexpr std::uint64_t maxFillBytesPerSecond = std::uint64_t{1} << 30;

constexpr std::array<std::string_view, 15> switchSuffixes = {
    "NEVER_READY", "IGNORE_STOP", "EXIT_AFTER",    "EXIT_STATUS",      "ERROR_CALLS",
    "GARBAGE_CALLS", "DELAY_MS",  "DELAY_CALLS",   "CORES",            "BLANK_KEY",
    "DETACH",      "HOLD_POOL",   "BLOCK_SECONDS", "SEEDED_TRANSFERS", "FILL_BYTES_PER_SECOND"};

// The full name of one switch of `role`, such as LANVEX_SIM_WALLET_NEVER_READY.
std::string switchName(EngineRole role, std::string_view suffix) {
  return std::string(role == EngineRole::node ? "LANVEX_SIM_NODE_" : "LANVEX_SIM_WALLET_") + std::string(suffix);
}

std::string_view withoutSlash(std::string_view call) {
  if (call.starts_with('/')) call.remove_prefix(1);
  return call;
}

bool names(const std::vector<std::string>& calls, std::string_view call) {
  return std::any_of(calls.begin(), calls.end(), [call](const std::string& listed) {
    return listed == "*" || withoutSlash(listed) == withoutSlash(call);
  });
}

bool isSwitchName(std::string_view name) {
  for (const EngineRole role : {EngineRole::node, EngineRole::wallet}) {
    for (const std::string_view suffix : switchSuffixes) {
      if (name == switchName(role, suffix)) return true;
    }
  }
  return false;
}

Error badValue(std::string_view name, std::string_view value, std::string_view expected) {
  return Error{std::string(name) + "=" + quoted(value) + ": " + std::string(expected)};
}

Result<bool> readFlag(std::string_view name, std::string_view value) {
  const std::string lower = asciiLower(trimSpace(value));
  if (lower == "0" || lower == "false" || lower == "no") return false;
  if (lower == "1" || lower == "true" || lower == "yes") return true;
  return badValue(name, value, "expected 1 or 0");
}

Result<std::uint64_t> readCount(std::string_view name, std::string_view value, std::uint64_t largest) {
  std::uint64_t number = 0;
  if (!parseDecimal(trimSpace(value), number) || number > largest) {
    return badValue(name, value, "expected a whole number from 0 to " + std::to_string(largest));
  }
  return number;
}

Result<std::chrono::milliseconds> readSeconds(std::string_view name, std::string_view value) {
  const std::string_view text = trimSpace(value);
  double seconds = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds) || seconds < 0 ||
      seconds > 1e6) {
    return badValue(name, value, "expected a number of seconds");
  }
  return std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(seconds * 1000)));
}

std::vector<std::string> readCallList(std::string_view value) {
  std::vector<std::string> calls;
  while (!value.empty()) {
    const std::size_t comma = value.find(',');
    const std::string_view call = trimSpace(value.substr(0, comma));
    if (!call.empty()) calls.emplace_back(call);
    value.remove_prefix(comma == std::string_view::npos ? value.size() : comma + 1);
  }
  return calls;
}

}  // namespace

CallFault Faults::faultFor(std::string_view call) const {
  if (names(garbageCalls, call)) return CallFault::garbage;
  if (names(errorCalls, call)) return CallFault::error;
  return CallFault::none;
}

std::chrono::milliseconds Faults::delayFor(std::string_view call) const {
  return delayCalls.empty() || names(delayCalls, call) ? answerDelay : std::chrono::milliseconds(0);
}

Result<Faults> faultsFromSettings(EngineRole role, const Settings& settings) {
  Faults faults;
  for (const auto& [name, value] : settings) {
    // An empty value leaves the switch off, so the flag file can clear what the environment set.
    if (!name.starts_with(switchName(role, "")) || trimSpace(value).empty()) continue;
    const std::string_view suffix = std::string_view(name).substr(switchName(role, "").size());
    if (suffix == "NEVER_READY" || suffix == "IGNORE_STOP" || suffix == "BLANK_KEY" || suffix == "DETACH" ||
        suffix == "HOLD_POOL") {
      const Result<bool> flag = readFlag(name, value);
      if (!flag) return flag.error();
      bool& target = suffix == "NEVER_READY"   ? faults.neverReady
                     : suffix == "IGNORE_STOP" ? faults.ignoreStop
                     : suffix == "BLANK_KEY"   ? faults.blankKey
                     : suffix == "HOLD_POOL"   ? faults.holdPool
                                               : faults.detach;
      target = *flag;
    } else if (suffix == "BLOCK_SECONDS") {
      const Result<std::chrono::milliseconds> interval = readSeconds(name, value);
      if (!interval) return interval.error();
      if (interval->count() == 0) return badValue(name, value, "expected a number of seconds above 0");
      faults.blockSeconds = static_cast<double>(interval->count()) / 1000;
    } else if (suffix == "SEEDED_TRANSFERS") {
      const Result<std::uint64_t> count = readCount(name, value, 1'000'000);
      if (!count) return count.error();
      faults.seededTransfers = *count;
    } else if (suffix == "FILL_BYTES_PER_SECOND") {
      const Result<std::uint64_t> rate = readCount(name, value, maxFillBytesPerSecond);
      if (!rate) return rate.error();
      faults.fillBytesPerSecond = *rate;
    } else if (suffix == "EXIT_AFTER") {
      const Result<std::chrono::milliseconds> after = readSeconds(name, value);
      if (!after) return after.error();
      faults.exitAfter = *after;
    } else if (suffix == "EXIT_STATUS") {
      const Result<std::uint64_t> status = readCount(name, value, 255);
      if (!status) return status.error();
      faults.exitStatus = static_cast<int>(*status);
    } else if (suffix == "DELAY_MS") {
      const Result<std::uint64_t> delay = readCount(name, value, 600000);
      if (!delay) return delay.error();
      faults.answerDelay = std::chrono::milliseconds(*delay);
    } else if (suffix == "CORES") {
      const Result<std::uint64_t> cores = readCount(name, value, 4096);
      if (!cores) return cores.error();
      faults.processorCount = static_cast<unsigned>(*cores);
    } else if (suffix == "ERROR_CALLS") {
      faults.errorCalls = readCallList(value);
    } else if (suffix == "GARBAGE_CALLS") {
      faults.garbageCalls = readCallList(value);
    } else if (suffix == "DELAY_CALLS") {
      faults.delayCalls = readCallList(value);
    } else {
      return Error{"unknown fault switch " + name};
    }
  }
  return faults;
}

Result<Settings> parseFaultFile(std::string_view text) {
  Settings settings;
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = trimSpace(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++lineNumber;
    if (line.empty() || line.starts_with('#')) continue;
    const std::size_t equals = line.find('=');
    const std::string name(trimSpace(line.substr(0, equals)));
    if (equals == std::string_view::npos || !isSwitchName(name)) {
      return Error{"fault file line " + std::to_string(lineNumber) + ": expected a fault switch as NAME=VALUE, got " +
                   quoted(line)};
    }
    settings[name] = std::string(trimSpace(line.substr(equals + 1)));
  }
  return settings;
}

Result<Faults> readFaults(EngineRole role) {
  Settings settings;
  for (const std::string_view suffix : switchSuffixes) {
    const std::string name = switchName(role, suffix);
    if (const char* value = std::getenv(name.c_str())) settings[name] = value;
  }
  const char* file = std::getenv(std::string(faultFileVariable).c_str());
  std::error_code ignored;
  if (file != nullptr && *file != '\0' && std::filesystem::exists(file, ignored)) {
    const Result<std::string> text = readWholeFile(file);
    if (!text) return text.error();
    Result<Settings> fromFile = parseFaultFile(*text);
    if (!fromFile) return Error{std::string(file) + ": " + fromFile.error().message};
    for (auto& [name, value] : *fromFile) settings[name] = std::move(value);
  }
  return faultsFromSettings(role, settings);
}

}  // namespace lanvex::sim
