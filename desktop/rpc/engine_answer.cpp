/*
 * Looks members up with if_contains, which gives null for an absent key, so a missing member leads
 * to a default value and not to an exception.
 */
#include "rpc/engine_answer.h"

#include <boost/json/value.hpp>

#include "rpc/rpc_decode.h"

namespace lanvex {

// The reference points into `answer`, so it must not outlive that object; nothing is copied.
const boost::json::object& resultObject(const boost::json::object& answer) {
  const auto* result = answer.if_contains("result");
  return result != nullptr && result->is_object() ? result->get_object() : answer;
}

bool boolMember(const boost::json::object& object, std::string_view key) {
  const auto* member = object.if_contains(key);
  return member != nullptr && member->is_bool() && member->get_bool();
}

std::string textMember(const boost::json::object& object, std::string_view key) {
  const auto* member = object.if_contains(key);
  if (member == nullptr || !member->is_string()) return {};
  return std::string(member->get_string());
}

std::uint64_t uintMember(const boost::json::object& object, std::string_view key) {
  return uintValue(object.if_contains(key));
}

double floatMember(const boost::json::object& object, std::string_view key) {
  return floatValue(object.if_contains(key));
}

}  // namespace lanvex
