// Care of a chain's node beyond running it: the disk under its data (measured off the status poll,
// with a guard that stops the engines before the disk fills) and the settings the user chose for
// it (a pruned copy, speed limits), which reach the node through its command line.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "http/http_message.h"
#include "node/node_settings.h"
#include "util/one_shot_signal.h"

namespace lanvex {

// When the disk is looked at and what counts as nearly full. Tests shorten and shrink them.
struct DiskGuardLimits {
  std::uint64_t warnBelow = std::uint64_t{5} << 30;  // the page warns
  std::uint64_t stopBelow = std::uint64_t{1} << 30;  // the engines are stopped
  // Free space is one cheap question to the system; the size of the data costs a walk through it.
  std::chrono::milliseconds freeSpacePeriod{10000};
  std::chrono::milliseconds sizePeriod{60000};
};

// What the node's care asks of the running chain.
class NodeLink {
 public:
  virtual ~NodeLink() = default;
  // Stops the node engine and starts it again with the settings chosen now; false when no node is
  // supervised any more that could be restarted.
  virtual bool restartNode() = 0;
  // Stops mining and then both engines in their usual order, the chain marked as needing attention
  // with `message`.
  virtual void stopForFullDisk(const std::string& message) = 0;
};

// "the disk that holds the chain's data is almost full (N MB free); free some space, then open the
// chain again", N in MB of 1024 × 1024 bytes.
std::string fullDiskMessage(std::uint64_t freeBytes);

class NodeCare {
 public:
  // Reads the settings kept in `chainData`; notes whether the node has made any data there yet.
  NodeCare(std::filesystem::path chainData, DiskGuardLimits limits, NodeLink& link);

  // The settings the node is to be started with: those chosen, none while the file is unreadable.
  NodeSettings settings() const;
  // The node engine was started with `used`; a restart for them is over.
  void nodeStarted(const NodeSettings& used);
  // A restart that could not start the node, or that no loop is left to serve, is over all the same.
  void restartEnded();
  // Whether the settings chosen now differ from those the node runs with, on its command line.
  bool restartNeeded() const;

  // Reads the free space now; answers the full-disk message when it is below the stop line.
  std::optional<std::string> checkFreeSpace();
  // Until `stop`, reads the free space and, less often, the size of the data; a disk about to fill
  // is handed to the link once, and the watch ends.
  void watchDisk(const OneShotSignal& stop);

  // GET /api/node: the disk, the settings and whether the node restarts for them.
  void serveNode(http::Request& request, http::Response& response) const;
  // POST /api/node/settings: keeps new settings and restarts the node when its command line changes.
  void changeSettings(http::Request& request, http::Response& response);

 private:
  boost::json::object view() const;  // under mu_
  std::filesystem::path blockchainFolder() const;

  const std::filesystem::path chainData_;
  const DiskGuardLimits limits_;
  NodeLink& link_;
  const bool firstOpening_;
  std::mutex changeTurn_;  // held by the one change of the settings that runs
  std::atomic<bool> freeSpaceUnknown_{false};  // the last reading failed, and was logged

  mutable std::mutex mu_;  // guards the fields below; never held during a disk walk or a file write
  NodeSettings settings_;
  std::string settingsError_;
  NodeSettings running_;  // what the node engine was last started with
  bool restarting_ = false;
  std::optional<std::uint64_t> dataBytes_;
  std::optional<std::uint64_t> freeBytes_;
};

}  // namespace lanvex
