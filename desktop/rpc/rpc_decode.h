// Turning an engine's answer into a JSON object, and reading numbers out of it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "util/result.h"

namespace lanvex {

// Decodes the outcome of a post: its error unchanged, "local RPC returned invalid JSON" unless the
// body is one JSON object (or null) followed only by white space, the message of a JSON-RPC error
// object, or else the whole object with every number as a double and every text valid UTF-8.
Result<boost::json::object> decodeRPC(const Result<std::string>& postResult);

// True when `body` is an engine's refusal: one JSON object whose "error" member is an object, as
// decodeRPC turns into that error's message.
bool carriesRpcError(std::string_view body);

// A number truncated toward zero (0 below zero, the largest value from 2^64 up), or a text of
// decimal digits (the largest value when too large); 0 for anything else or when `value` is null.
std::uint64_t uintValue(const boost::json::value* value);

// A number itself, or a text read as a finite decimal floating-point number; 0 for anything else
// or when `value` is null.
double floatValue(const boost::json::value* value);

}  // namespace lanvex
