/*
 * Reads, checks and writes a chain's node settings file, and turns the settings into engine
 * arguments and JSON members. Reading applies both the field types and the speed range; saving
 * checks neither, so a value out of range has to be turned away before it is saved, or the next
 * reading refuses the whole file.
 */
#include "node/node_settings.h"

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include "platform/file_reading.h"
#include "platform/private_file.h"

namespace lanvex {

namespace {

// Far more than the three settings take; anything longer is not a file of ours.
constexpr std::size_t settingsFileLimit = 4096;

}  // namespace

// Decoding writes through the returned fields into `settings`, which must outlive them.
json::FieldSet nodeSettingsFields(NodeSettings& settings) {
  json::FieldSet fields;
  fields.field("prune", settings.prune)
      .field("limitRateUp", settings.limitRateUp)
      .field("limitRateDown", settings.limitRateDown);
  return fields;
}

// 0 passes as no limit, 1 to 15 and negative numbers do not, 16 to 1000000 do.
bool rateLimitAcceptable(std::int64_t kilobytesPerSecond) {
  return kilobytesPerSecond == 0 ||
         (kilobytesPerSecond >= slowestRateLimit && kilobytesPerSecond <= fastestRateLimit);
}

Result<NodeSettings> readNodeSettings(const std::filesystem::path& chainData) {
  const Error unreadable{std::string(unreadableNodeSettings)};
  // Two layers: a failed result is a file that could not be read, a good result holding nothing is
  // a missing file.
  const auto kept = readKeptFile(chainData / nodeSettingsFileName, settingsFileLimit);
  if (!kept) return unreadable;
  NodeSettings settings;
  if (!*kept) return settings;
  // Decoding comes first because it fills in the limits checked after it. Half-filled settings are
  // dropped with the error.
  if (!json::decodeStrictJSON(**kept, nodeSettingsFields(settings)) || !rateLimitAcceptable(settings.limitRateUp) ||
      !rateLimitAcceptable(settings.limitRateDown)) {
    return unreadable;
  }
  return settings;
}

Status saveNodeSettings(const std::filesystem::path& chainData, const NodeSettings& settings) {
  const boost::json::object text{
      {"prune", settings.prune}, {"limitRateUp", settings.limitRateUp}, {"limitRateDown", settings.limitRateDown}};
  return atomicWritePrivateFile(chainData / nodeSettingsFileName, boost::json::serialize(text) + "\n");
}

std::vector<std::string> nodeSettingsArguments(const NodeSettings& settings) {
  std::vector<std::string> arguments;
  if (settings.prune) arguments.emplace_back("--prune-blockchain");
  if (settings.limitRateUp != 0) {
    arguments.emplace_back("--limit-rate-up");
    arguments.push_back(std::to_string(settings.limitRateUp));
  }
  if (settings.limitRateDown != 0) {
    arguments.emplace_back("--limit-rate-down");
    arguments.push_back(std::to_string(settings.limitRateDown));
  }
  return arguments;
}

void addNodeSettingsMembers(boost::json::object& object, const NodeSettings& settings) {
  object["prune"] = settings.prune;
  if (settings.limitRateUp != 0) object["limitRateUp"] = settings.limitRateUp;
  if (settings.limitRateDown != 0) object["limitRateDown"] = settings.limitRateDown;
}

}  // namespace lanvex
