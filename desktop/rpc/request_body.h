// The bodies the launcher posts to its engines: compact JSON with every object's members in
// ascending order of name and <, > and & escaped.
#pragma once

#include <string>
#include <string_view>

#include <boost/json/fwd.hpp>

namespace lanvex {

// Writes `value` as a request body: compact, keys sorted at every level, no trailing line feed.
std::string compactJson(const boost::json::value& value);

// The wallet engine's JSON-RPC 2.0 envelope for one call:
// {"id":"0","jsonrpc":"2.0","method":<method>,"params":<params>}.
std::string rpcRequestBody(std::string_view method, const boost::json::object& params);

}  // namespace lanvex
