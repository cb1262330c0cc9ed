#include "manager/chain_library.h"

#include <boost/json/value.hpp>

#include "install/chain_installation.h"
#include "platform/platform_key.h"

namespace lanvex {

std::vector<ManagerChainStatus> libraryChains(const std::filesystem::path& managerDataRoot,
                                              const std::vector<CatalogChain>& chains) {
  std::vector<ManagerChainStatus> statuses;
  statuses.reserve(chains.size());
  for (const auto& chain : chains) {
    ManagerChainStatus status{chain.id,     chain.name,          chain.ticker,           chain.color, chain.description,
                              chain.status, chain.mobileWalletUrl, std::string(platformKey)};
    const auto package = chain.packages.find(std::string(platformKey));
    status.available = package != chain.packages.end();
    if (status.available) {
      const auto versionDir = chainVersionsDirectory(managerDataRoot, chain.ticker) / package->second.sha256;
      status.installed = validateInstalledChain(versionDir, package->second, chain).ok();
    }
    statuses.push_back(std::move(status));
  }
  return statuses;
}

boost::json::object chainStatusJson(const ManagerChainStatus& status) {
  boost::json::object object;
  object["id"] = status.id;
  object["name"] = status.name;
  object["ticker"] = status.ticker;
  object["color"] = status.color;
  object["description"] = status.description;
  object["status"] = status.status;
  object["mobileWalletUrl"] = status.mobileWalletUrl;
  object["platform"] = status.platform;
  object["available"] = status.available;
  object["installed"] = status.installed;
  return object;
}

}  // namespace lanvex
