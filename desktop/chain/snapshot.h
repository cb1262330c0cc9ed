// The chain's status record, as the dashboard serves it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

namespace lanvex {

struct Snapshot {
  std::string chainName;
  std::string ticker;
  std::vector<std::string> seedNodes;
  std::int64_t decimalPlaces = 0;
  std::string state;
  std::string error;  // omitted from the JSON when empty
  std::uint64_t height = 0;
  std::uint64_t targetHeight = 0;
  std::int64_t peers = 0;
  bool synchronized = false;
  bool walletExists = false;
  bool walletOpen = false;
  std::string address;  // omitted from the JSON when empty
  std::uint64_t balance = 0;
  std::uint64_t unlockedBalance = 0;
  bool mining = false;
  double hashRate = 0;
  std::string platform;
};

// The record as a JSON object with its keys in declared order.
boost::json::object snapshotJson(const Snapshot& snapshot);

}  // namespace lanvex
