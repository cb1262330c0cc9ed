// What the dashboard reads besides the status record: the last half hour of polls and the ends
// of the engines' logs.
#include <string_view>

#include <boost/json/object.hpp>

#include "chain/engine_log_tail.h"
#include "chain/runtime_state.h"
#include "http/responses.h"
#include "http/url_path.h"
#include "util/text.h"

namespace lanvex {

namespace {

// The sequence number in a query "after=N"; anything else asks for every sample.
std::uint64_t samplesAfter(std::string_view query) {
  const std::optional<std::string_view> asked = http::queryParameter(query, "after");
  std::uint64_t number = 0;
  return asked && parseDecimal(*asked, number) ? number : 0;
}

}  // namespace

void RuntimeState::serveHistory(http::Request& request, http::Response& response) const {
  http::writeJSON(response, 200, history_->json(samplesAfter(request.query), unixMilliseconds()));
}

void RuntimeState::serveEngineLogs(http::Request&, http::Response& response) const {
  // The passwords are on the engines' command lines, and an engine may echo its command line.
  const std::vector<std::string> secrets{nodePassword_, walletRPCPass_};
  boost::json::object logs;
  for (const char* name : {"node.log", "wallet.log"}) {
    const auto tail = engineLogTail(root_ / name, secrets);
    if (!tail) return http::writeError(response, 500, tail.error().message);
    logs[std::string_view(name).substr(0, std::string_view(name).find('.'))] = *tail;
  }
  http::writeJSON(response, 200, logs);
}

}  // namespace lanvex
