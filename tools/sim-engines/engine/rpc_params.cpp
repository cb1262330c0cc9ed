/*
 * Looks members up with if_contains, which gives null for a missing name instead of throwing, and
 * checks a value's kind before converting it.
 */
#include "engine/rpc_params.h"

#include "engine/chain_transaction.h"

namespace lanvex::sim {

std::optional<std::string> textParam(const boost::json::object& params, std::string_view name) {
  const boost::json::value* value = params.if_contains(name);
  // Missing and wrong kind look alike to the caller; an empty text still counts as given.
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return std::string(value->as_string());
}

bool flagParam(const boost::json::object& params, std::string_view name, bool otherwise) {
  const boost::json::value* value = params.if_contains(name);
  return value != nullptr && value->is_bool() ? value->as_bool() : otherwise;
}

std::optional<std::uint64_t> countParam(const boost::json::object& params, std::string_view name,
                                        std::uint64_t otherwise) {
  const boost::json::value* value = params.if_contains(name);
  // An explicit null counts as absent and takes the default, whereas another unusable value yields
  // nothing, which the caller must handle.
  if (value == nullptr || value->is_null()) return otherwise;
  return wholeNumber(value);
}

bool isFirstAccount(const boost::json::object& params) {
  const boost::json::value* account = params.if_contains("account_index");
  // Comparing as double accepts 0 and 0.0 alike; a text "0" or a null is not a number and gives
  // false.
  return account == nullptr || (account->is_number() && account->to_number<double>() == 0);
}

}  // namespace lanvex::sim
