#include "node/node_care.h"

#include <boost/json/object.hpp>

#include "http/request_body.h"
#include "http/responses.h"
#include "platform/disk_space.h"
#include "platform/file_status.h"
#include "platform/folder_size.h"
#include "platform/log.h"
#include "util/strict_json.h"
#include "util/text.h"

namespace lanvex {

namespace {

// Whether the body names all three settings (letter case ignored, as the reader matches keys), the
// pruning as true or false: a member left out would read as "none" and undo a choice unasked.
bool namesEverySetting(std::string_view body) {
  boost::json::value value;
  if (!json::parseOneValue(body, value) || !value.is_object()) return false;
  bool prune = false;
  bool up = false;
  bool down = false;
  for (const auto& member : value.as_object()) {
    const std::string name = asciiLower(member.key());
    if (name == "prune") prune = member.value().is_bool();
    if (name == "limitrateup") up = true;
    if (name == "limitratedown") down = true;
  }
  return prune && up && down;
}

}  // namespace

std::string fullDiskMessage(std::uint64_t freeBytes) {
  return "the disk that holds the chain's data is almost full (" + std::to_string(freeBytes >> 20) +
         " MB free); free some space, then open the chain again";
}

NodeCare::NodeCare(std::filesystem::path chainData, DiskGuardLimits limits, NodeLink& link)
    : chainData_(std::move(chainData)),
      limits_(limits),
      link_(link),
      firstOpening_(entryKindWithoutFollowing(chainData_ / "chain") == EntryKind::missing) {
  if (auto kept = readNodeSettings(chainData_)) {
    settings_ = *kept;
  } else {
    settingsError_ = kept.error().message;
  }
}

NodeSettings NodeCare::settings() const {
  std::lock_guard lock(mu_);
  return settings_;
}

void NodeCare::nodeStarted(const NodeSettings& used) {
  std::lock_guard lock(mu_);
  running_ = used;
  // A change made while this node was being started still waits for its restart.
  restarting_ = restarting_ && nodeSettingsArguments(settings_) != nodeSettingsArguments(used);
}

bool NodeCare::restartNeeded() const {
  std::lock_guard lock(mu_);
  return nodeSettingsArguments(settings_) != nodeSettingsArguments(running_);
}

void NodeCare::restartEnded() {
  std::lock_guard lock(mu_);
  restarting_ = false;
}

std::filesystem::path NodeCare::blockchainFolder() const { return chainData_ / "chain"; }

std::optional<std::string> NodeCare::checkFreeSpace() {
  // The node writes into its own folder, which a user may have linked to another disk.
  const bool ownFolder = entryKindWithoutFollowing(blockchainFolder()) != EntryKind::missing;
  const auto free = freeDiskBytes(ownFolder ? blockchainFolder() : chainData_);
  if (!free) {
    // A volume that cannot tell its free space is no reason to stop a node; the last figure stays.
    if (!freeSpaceUnknown_.exchange(true)) logLine(free.error().message);
    return std::nullopt;
  }
  freeSpaceUnknown_ = false;
  {
    std::lock_guard lock(mu_);
    freeBytes_ = *free;
  }
  if (*free < limits_.stopBelow) return fullDiskMessage(*free);
  return std::nullopt;
}

void NodeCare::watchDisk(const OneShotSignal& stop) {
  auto nextWalk = std::chrono::steady_clock::now();
  do {
    if (auto full = checkFreeSpace()) return link_.stopForFullDisk(*full);
    if (std::chrono::steady_clock::now() >= nextWalk) {
      // The walk follows no link; the node's folder linked elsewhere is the chain's data all the same.
      std::uint64_t size = folderSize(chainData_);
      if (entryKindWithoutFollowing(blockchainFolder()) == EntryKind::other) size += folderSize(blockchainFolder());
      nextWalk = std::chrono::steady_clock::now() + limits_.sizePeriod;
      std::lock_guard lock(mu_);
      dataBytes_ = size;
    }
  } while (!stop.waitFor(limits_.freeSpacePeriod));
}

boost::json::object NodeCare::view() const {
  boost::json::object object;
  if (dataBytes_) object["dataBytes"] = *dataBytes_;
  if (freeBytes_) object["freeBytes"] = *freeBytes_;
  object["diskWarningBytes"] = limits_.warnBelow;
  object["diskStopBytes"] = limits_.stopBelow;
  addNodeSettingsMembers(object, settings_);
  if (!settingsError_.empty()) object["settingsError"] = settingsError_;
  object["firstOpening"] = firstOpening_;
  object["restarting"] = restarting_;
  return object;
}

void NodeCare::serveNode(http::Request&, http::Response& response) const {
  std::unique_lock lock(mu_);
  const boost::json::object answer = view();
  lock.unlock();
  http::writeJSON(response, 200, answer);
}

void NodeCare::changeSettings(http::Request& request, http::Response& response) {
  NodeSettings wanted;
  if (!http::decodeBody(response, request, nodeSettingsFields(wanted)) || !namesEverySetting(request.body)) {
    return http::writeError(response, 400, "send prune (true or false), limitRateUp and limitRateDown");
  }
  if (!rateLimitAcceptable(wanted.limitRateUp) || !rateLimitAcceptable(wanted.limitRateDown)) {
    return http::writeError(response, 400, "a speed limit is empty or a whole number of kB/s from 16 to 1000000");
  }
  const std::unique_lock turn(changeTurn_, std::try_to_lock);
  std::unique_lock lock(mu_);
  if (!turn || restarting_) return http::writeError(response, 409, "the node is already restarting; wait for it");
  // Going back to a full copy means downloading the whole chain again: not a click on a form.
  if (settings_.prune && !wanted.prune) return http::writeError(response, 400, "a pruned copy stays pruned");
  if (wanted != settings_ || !settingsError_.empty()) {
    lock.unlock();
    if (const Status saved = saveNodeSettings(chainData_, wanted); !saved) {
      return http::writeError(response, 500, "node settings could not be saved: " + saved.error().message);
    }
    lock.lock();
    settings_ = wanted;
    settingsError_.clear();
  }
  bool restarts = false;
  if (nodeSettingsArguments(wanted) != nodeSettingsArguments(running_)) {
    restarting_ = true;
    lock.unlock();
    restarts = link_.restartNode();
    lock.lock();
    // Without a node to restart, the settings wait for the chain's next opening.
    if (!restarts) restarting_ = false;
  }
  boost::json::object answer = view();
  // The restart may be over already; the answer still tells that this change made one.
  if (restarts) answer["restarting"] = true;
  lock.unlock();
  http::writeJSON(response, 200, answer);
}

}  // namespace lanvex
