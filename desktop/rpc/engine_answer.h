// Reading the engines' answers: the data sits in "result" when that is an object (JSON-RPC) and
// at the top level otherwise; members of the wrong kind read as zero, false or empty.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>

namespace lanvex {

// The "result" member when it is an object, else the whole answer.
const boost::json::object& resultObject(const boost::json::object& answer);

// True only for the JSON value true.
bool boolMember(const boost::json::object& object, std::string_view key);
// The member's text when it is a JSON text, else empty.
std::string textMember(const boost::json::object& object, std::string_view key);
// uintValue / floatValue of the member (0 when absent).
std::uint64_t uintMember(const boost::json::object& object, std::string_view key);
double floatMember(const boost::json::object& object, std::string_view key);

}  // namespace lanvex
