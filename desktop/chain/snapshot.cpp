#include "chain/snapshot.h"

#include <boost/json/value.hpp>

namespace lanvex {

boost::json::object snapshotJson(const Snapshot& snapshot) {
  boost::json::object object;
  object["chainName"] = snapshot.chainName;
  object["ticker"] = snapshot.ticker;
  boost::json::array seedNodes;
  for (const auto& seed : snapshot.seedNodes) seedNodes.emplace_back(seed);
  object["seedNodes"] = std::move(seedNodes);
  object["decimalPlaces"] = snapshot.decimalPlaces;
  object["state"] = snapshot.state;
  if (!snapshot.error.empty()) object["error"] = snapshot.error;
  object["height"] = snapshot.height;
  object["targetHeight"] = snapshot.targetHeight;
  object["peers"] = snapshot.peers;
  object["synchronized"] = snapshot.synchronized;
  object["walletExists"] = snapshot.walletExists;
  object["walletOpen"] = snapshot.walletOpen;
  if (!snapshot.address.empty()) object["address"] = snapshot.address;
  object["balance"] = snapshot.balance;
  object["unlockedBalance"] = snapshot.unlockedBalance;
  object["mining"] = snapshot.mining;
  object["hashRate"] = snapshot.hashRate;
  object["platform"] = snapshot.platform;
  return object;
}

}  // namespace lanvex
