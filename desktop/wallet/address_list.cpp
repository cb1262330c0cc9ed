#include "wallet/address_list.h"

#include <boost/json/value.hpp>

#include "rpc/engine_answer.h"

namespace lanvex {

std::vector<WalletAddress> addressesOf(const boost::json::object& answer) {
  std::vector<WalletAddress> addresses;
  const boost::json::value* listed = resultObject(answer).if_contains("addresses");
  if (listed == nullptr || !listed->is_array()) return addresses;
  for (const boost::json::value& entry : listed->as_array()) {
    if (!entry.is_object()) continue;
    const auto& fields = entry.as_object();
    addresses.push_back({uintMember(fields, "address_index"), textMember(fields, "address"), textMember(fields, "label"),
                         boolMember(fields, "used")});
  }
  return addresses;
}

}  // namespace lanvex
