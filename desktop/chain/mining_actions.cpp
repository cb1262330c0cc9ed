// The dashboard's mining actions: solo mining with the node engine's own miner, paid to the open
// wallet's address. Whether the node really mines is read back by every poll.
#include <algorithm>
#include <optional>
#include <string>

#include <boost/json/object.hpp>

#include "chain/engine_answer.h"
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

}  // namespace

std::int64_t miningThreadCeiling(unsigned logicalProcessors) {
  // Two processors stay free for the node, the wallet and the user's own work.
  constexpr unsigned sparedProcessors = 2;
  constexpr std::int64_t mostThreads = 4;
  if (logicalProcessors <= sparedProcessors) return 1;
  return std::min<std::int64_t>(logicalProcessors - sparedProcessors, mostThreads);
}

void RuntimeState::startMining(http::Request& request, http::Response& response) {
  std::int64_t threads = 0;
  json::FieldSet fields;
  fields.field("threads", threads);
  if (!http::decodeBody(response, request, fields)) return http::writeError(response, 400, "invalid mining request");

  // Judged on one copy, so both checks see the same poll.
  const Snapshot current = snapshot();
  if (!current.walletOpen || current.address.empty()) {
    return http::writeError(response, 409, "open or create your wallet first");
  }
  if (!current.synchronized || current.peers == 0) {
    return http::writeError(response, 409, "wait for at least one peer and a fully synchronized node");
  }

  const std::int64_t threadCount = std::clamp<std::int64_t>(threads, 1, threadCeiling());
  const auto started = daemonCall("/start_mining", {{"do_background_mining", false},
                                                    {"ignore_battery", false},
                                                    {"miner_address", current.address},
                                                    {"threads_count", threadCount}});
  if (!started) return http::writeError(response, 400, started.error().message);
  if (const auto refused = miningRefusal(*started)) {
    return http::writeError(response, 400, "node refused to start mining: " + *refused);
  }
  // The speed is left for the next poll to report.
  updateSnapshot([](Snapshot& snapshot) { snapshot.mining = true; });
  http::writeSuccess(response, 200);
}

void RuntimeState::stopMining(http::Request&, http::Response& response) {
  const auto stopped = daemonCall("/stop_mining", {});
  if (!stopped) return http::writeError(response, 400, stopped.error().message);
  if (const auto refused = miningRefusal(*stopped); refused && *refused != notMining) {
    return http::writeError(response, 400, "node refused to stop mining: " + *refused);
  }
  updateSnapshot([](Snapshot& snapshot) {
    snapshot.mining = false;
    snapshot.hashRate = 0;
  });
  http::writeSuccess(response, 200);
}

}  // namespace lanvex
