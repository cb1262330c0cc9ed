// What the dashboard reads besides the status record: the last half hour of polls and the ends
// of the engines' logs.
#include <charconv>
#include <string_view>

#include <boost/json/object.hpp>

#include "chain/engine_log_tail.h"
#include "chain/runtime_state.h"
#include "http/responses.h"

namespace lanvex {

namespace {

// The sequence number in a query of the form "after=N"; anything else asks for every sample.
std::uint64_t samplesAfter(std::string_view query) {
  constexpr std::string_view key = "after=";
  if (!query.starts_with(key)) return 0;
  query.remove_prefix(key.size());
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(query.data(), query.data() + query.size(), number);
  return error == std::errc() && end == query.data() + query.size() ? number : 0;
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
