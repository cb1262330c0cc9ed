#include "node/node_care.h"

#include <boost/json/object.hpp>

#include "http/request_body.h"
#include "http/responses.h"
#include "platform/disk_space.h"
#include "platform/file_status.h"
#include "platform/folder_size.h"
#include "util/strict_json.h"

namespace lanvex {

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
  restarting_ = false;
}

void NodeCare::restartEnded() {
  std::lock_guard lock(mu_);
  restarting_ = false;
}

std::optional<std::string> NodeCare::checkFreeSpace() {
  // A volume that cannot tell its free space is no reason to stop a node; the last figure stays.
  const auto free = freeDiskBytes(chainData_);
  if (!free) return std::nullopt;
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
      const std::uint64_t size = folderSize(chainData_);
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
  json::FieldSet fields;
  fields.field("prune", wanted.prune).field("limitRateUp", wanted.limitRateUp).field("limitRateDown", wanted.limitRateDown);
  if (!http::decodeBody(response, request, fields) || !rateLimitAcceptable(wanted.limitRateUp) ||
      !rateLimitAcceptable(wanted.limitRateDown)) {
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
  if (nodeSettingsArguments(wanted) != nodeSettingsArguments(running_)) {
    restarting_ = true;
    lock.unlock();
    const bool restarts = link_.restartNode();
    lock.lock();
    // Without a node to restart, the settings wait for the chain's next opening.
    if (!restarts) restarting_ = false;
  }
  const boost::json::object answer = view();
  lock.unlock();
  http::writeJSON(response, 200, answer);
}

}  // namespace lanvex
