// The wallet's addresses as its engine lists them in an answer to get_address.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

namespace lanvex {

struct WalletAddress {
  std::uint64_t index = 0;  // 0 for the primary address, then the subaddresses
  std::string address;
  std::string label;
  bool used = false;
};

// The addresses of the answer's "addresses" list, in its order; an entry that is no object is
// left out, and members of the wrong kind read as zero, false or empty.
std::vector<WalletAddress> addressesOf(const boost::json::object& answer);

}  // namespace lanvex
