// Reading the params of a wallet call the way the real family's wallet does: a member of the
// wrong kind counts as absent, so its default applies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>

namespace lanvex::sim {

// A member that must be a text.
std::optional<std::string> textParam(const boost::json::object& params, std::string_view name);

// A member that must be true or false; `otherwise` when absent.
bool flagParam(const boost::json::object& params, std::string_view name, bool otherwise);

// A member that must be a whole number of at least 0; `otherwise` when absent, nothing when it
// is given as anything else.
std::optional<std::uint64_t> countParam(const boost::json::object& params, std::string_view name,
                                        std::uint64_t otherwise);

// True unless account_index is given as another account than 0, the only one simulated wallets have.
bool isFirstAccount(const boost::json::object& params);

}  // namespace lanvex::sim
