// Fault switches that make a simulated engine misbehave the way a broken engine would, so that
// the launcher's handling of each failure can be shown. They come from environment variables
// and from an optional flag file that is read again on every request, so a test can change them
// while the engine runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace lanvex::sim {

enum class EngineRole { node, wallet };

// How one call is to be answered.
enum class CallFault {
  none,
  error,    // a JSON-RPC error object
  garbage,  // a body that is not JSON
};

struct Faults {
  bool neverReady = false;  // the readiness call (node: get_info, wallet: get_version) always fails
  bool ignoreStop = false;  // stop requests and SIGINT/SIGTERM are acknowledged but ignored
  std::optional<std::chrono::milliseconds> exitAfter;  // exit on its own this long after starting
  int exitStatus = 1;                                  // the status of that exit
  std::vector<std::string> errorCalls;                 // calls answered with an error; "*" stands for all
  std::vector<std::string> garbageCalls;               // calls answered with garbage; "*" stands for all
  std::chrono::milliseconds answerDelay{0};            // waited before every authenticated answer
  std::vector<std::string> delayCalls;                 // when not empty, the calls the delay is for alone
  std::optional<unsigned> processorCount;              // node: the processors it judges threads_count by
  bool holdPool = false;                               // node: no block includes the pool
  std::optional<double> blockSeconds;                  // node: simulated seconds between network blocks
  std::uint64_t fillBytesPerSecond = 0;                // node: bytes a second appended to fill.bin, 0 for none
  bool blankKey = false;  // wallet: query_key answers with an empty key
  std::uint64_t seededTransfers = 0;  // wallet: this many made-up old transfers lead the open wallet's history
  bool detach = false;    // a copy carries on in the background while the started process exits at once

  // How the call `call` ("get_info", "/get_info" and "open_wallet" alike) is to be answered;
  // garbage wins over an error when both name it.
  CallFault faultFor(std::string_view call) const;
  // How long the call waits before it is handled.
  std::chrono::milliseconds delayFor(std::string_view call) const;
};

// The environment variable that names the flag file.
inline constexpr std::string_view faultFileVariable = "LANVEX_SIM_FAULT_FILE";

// Reads the switches of `role` from `settings` (full names such as LANVEX_SIM_NODE_DELAY_MS);
// names of the other role are ignored, and a bad value is an error naming its setting.
Result<Faults> faultsFromSettings(EngineRole role, const std::map<std::string, std::string, std::less<>>& settings);

// Reads the flag file's text: NAME=VALUE lines, blank lines and lines starting with # ignored;
// a line without "=" or an unknown name is an error naming the line.
Result<std::map<std::string, std::string, std::less<>>> parseFaultFile(std::string_view text);

// The switches of `role` now: the environment, overridden by the flag file when
// LANVEX_SIM_FAULT_FILE names one (a missing file counts as empty).
Result<Faults> readFaults(EngineRole role);

}  // namespace lanvex::sim
