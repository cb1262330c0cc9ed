// The dashboard's mining actions: solo mining with the node engine's own miner, paid to the open
// wallet's address. Whether the node really mines is read back by every poll.
#include <algorithm>
#include <optional>
#include <string>

#include <boost/json/object.hpp>

#include "rpc/engine_answer.h"
#include "chain/runtime_state.h"
#include "http/request_body.h"
#include "http/responses.h"
#include "platform/paths.h"
#include "util/strict_json.h"

namespace lanvex {

namespace {

// Counted once: the machine does not change while the launcher runs.
std::int64_t threadCeiling() {
  static const std::int64_t ceiling = miningThreadCeiling(logicalProcessorCount());
  return ceiling;
}

// Nodes of this family refuse a mining request with HTTP 200 and a "status" text other than "OK"
// ("BUSY", "Already mining", "Failed, wrong address", ...) rather than an error object, so a
// call that went through may still have been refused. The refusal's text, if it was.
std::optional<std::string> miningRefusal(const boost::json::object& answer) {
  const auto* status = resultObject(answer).if_contains("status");
  if (status == nullptr || !status->is_string() || status->get_string() == "OK") return std::nullopt;
  return std::string(status->get_string());
}

// The node's answer to a stop while it was not mining: it is stopped, which is what was asked.
constexpr std::string_view notMining = "Mining never started";

// Starts the node's miner paying to `address`; the message tells why it did not start.
Status startNodeMiner(const RuntimeState& runtime, const std::string& address, std::int64_t threadCount) {
  const auto started = runtime.daemonCall("/start_mining", {{"do_background_mining", false},
                                                            {"ignore_battery", false},
                                                            {"miner_address", address},
                                                            {"threads_count", threadCount}});
  if (!started) return started.error();
  if (const auto refused = miningRefusal(*started)) return Error{"node refused to start mining: " + *refused};
  return {};
}

Status stopNodeMiner(const RuntimeState& runtime) {
  const auto stopped = runtime.daemonCall("/stop_mining", {});
  if (!stopped) return stopped.error();
  if (const auto refused = miningRefusal(*stopped); refused && *refused != notMining) {
    return Error{"node refused to stop mining: " + *refused};
  }
  return {};
}

// The body {"threads": N}, or nothing when it cannot be read.
std::optional<std::int64_t> readThreadRequest(http::Response& response, const http::Request& request) {
  std::int64_t threads = 0;
  json::FieldSet fields;
  fields.field("threads", threads);
  if (!http::decodeBody(response, request, fields)) return std::nullopt;
  return threads;
}

// The thread count a request asks for, held to what this machine can spare.
std::int64_t threadsToUse(std::int64_t asked) { return std::clamp<std::int64_t>(asked, 1, threadCeiling()); }

}  // namespace

std::int64_t miningThreadCeiling(unsigned logicalProcessors) {
  // Two processors stay free for the node, the wallet and the user's own work.
  constexpr unsigned sparedProcessors = 2;
  constexpr std::int64_t mostThreads = 4;
  if (logicalProcessors <= sparedProcessors) return 1;
  return std::min<std::int64_t>(logicalProcessors - sparedProcessors, mostThreads);
}

void RuntimeState::startMining(http::Request& request, http::Response& response) {
  const auto threads = readThreadRequest(response, request);
  if (!threads) return http::writeError(response, 400, "invalid mining request");

  // Judged on one copy, so both checks see the same poll.
  const Snapshot current = snapshot();
  if (!current.walletOpen || current.address.empty()) {
    return http::writeError(response, 409, "open or create your wallet first");
  }
  if (!current.synchronized || current.peers == 0) {
    return http::writeError(response, 409, "wait for at least one peer and a fully synchronized node");
  }

  if (const Status started = startNodeMiner(*this, current.address, threadsToUse(*threads)); !started) {
    return http::writeError(response, 400, started.error().message);
  }
  // The speed is left for the next poll to report.
  updateSnapshot([](Snapshot& snapshot) { snapshot.mining = true; });
  http::writeSuccess(response, 200);
}

void RuntimeState::stopMining(http::Request&, http::Response& response) {
  if (const Status stopped = stopNodeMiner(*this); !stopped) return http::writeError(response, 400, stopped.error().message);
  updateSnapshot([](Snapshot& snapshot) {
    snapshot.mining = false;
    snapshot.hashRate = 0;
  });
  http::writeSuccess(response, 200);
}

void RuntimeState::changeMiningThreads(http::Request& request, http::Response& response) {
  const auto threads = readThreadRequest(response, request);
  if (!threads) return http::writeError(response, 400, "invalid mining request");
  const Snapshot current = snapshot();
  if (!current.mining) return http::writeError(response, 409, "start solo mining first");
  if (current.address.empty()) return http::writeError(response, 409, "open or create your wallet first");

  // The node's miner takes its thread count only as it starts.
  if (const Status stopped = stopNodeMiner(*this); !stopped) return http::writeError(response, 400, stopped.error().message);
  const std::int64_t threadCount = threadsToUse(*threads);
  if (const Status started = startNodeMiner(*this, current.address, threadCount); !started) {
    updateSnapshot([](Snapshot& snapshot) {
      snapshot.mining = false;
      snapshot.hashRate = 0;
    });
    return http::writeError(response, 400, "solo mining stopped and did not start again: " + started.error().message);
  }
  history_->noteMiningThreads(static_cast<std::uint64_t>(threadCount));
  http::writeJSON(response, 200, boost::json::object{{"threads", threadCount}});
}

}  // namespace lanvex
