// What the user chose for a chain's node: a pruned copy of the blockchain and speed limits. Kept
// in the chain data directory, so that they outlive restarts and new versions of the engines.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/fwd.hpp>

#include "util/result.h"
#include "util/strict_json.h"

namespace lanvex {

struct NodeSettings {
  bool prune = false;
  std::int64_t limitRateUp = 0;    // kB/s; 0 means no limit
  std::int64_t limitRateDown = 0;  // kB/s; 0 means no limit
  bool operator==(const NodeSettings&) const = default;
};

inline constexpr std::string_view nodeSettingsFileName = "node-settings.json";
inline constexpr std::int64_t slowestRateLimit = 16;
inline constexpr std::int64_t fastestRateLimit = 1000000;
inline constexpr std::string_view unreadableNodeSettings = "node settings are unreadable; choose them again";

// How the settings are read from JSON, kept and asked for alike.
json::FieldSet nodeSettingsFields(NodeSettings& settings);

// No limit (0), or a speed the node engine is given as one.
bool rateLimitAcceptable(std::int64_t kilobytesPerSecond);

// The settings kept in `chainData`: none chosen when the file is missing; "node settings are
// unreadable; choose them again" when it cannot be read, or holds anything but the settings
// (unknown keys, wrong types, a limit out of range, more than one value).
Result<NodeSettings> readNodeSettings(const std::filesystem::path& chainData);

// Keeps the settings in `chainData`, owner-only, all or nothing.
Status saveNodeSettings(const std::filesystem::path& chainData, const NodeSettings& settings);

// The node engine's arguments that carry the settings, to follow its usual ones.
std::vector<std::string> nodeSettingsArguments(const NodeSettings& settings);

// The settings as JSON members, a limit left out when there is none.
void addNodeSettingsMembers(boost::json::object& object, const NodeSettings& settings);

}  // namespace lanvex
