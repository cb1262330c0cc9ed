#include "manager/chain_library.h"

#include <boost/json/value.hpp>

#include "catalog/catalog_patterns.h"
#include "install/chain_installation.h"
#include "platform/file_status.h"
#include "platform/platform_key.h"
#include "util/parallel_for.h"

namespace lanvex {

namespace {

// Whether `versionsDir` holds a version directory other than `current`'s. Only names and kinds
// are read, no marker or engine: the status asks every two seconds for every chain.
bool holdsAnotherVersion(const std::filesystem::path& versionsDir, const std::string& current) {
  std::error_code error;
  std::filesystem::directory_iterator entries(versionsDir, error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const std::string name = entries->path().filename().string();
    // A link is no installed version: installs make real directories only.
    if (name != current && isSha256Text(name) && entryKindWithoutFollowing(entries->path()) == EntryKind::directory) return true;
  }
  return false;
}

}  // namespace

std::vector<ManagerChainStatus> libraryChains(const std::filesystem::path& managerDataRoot,
                                              const std::vector<CatalogChain>& chains) {
  std::vector<ManagerChainStatus> statuses;
  statuses.reserve(chains.size());
  for (const auto& chain : chains) {
    statuses.push_back({chain.id, chain.name, chain.ticker, chain.color, chain.description, chain.status,
                        chain.mobileWalletUrl, std::string(platformKey)});
  }
  // Each check is a dozen file queries; a large library's checks are spread over the cores.
  parallelFor(chains.size(), installedChecksPerThread, [&](std::size_t i) {
    const CatalogChain& chain = chains[i];
    const auto package = chain.packages.find(std::string(platformKey));
    statuses[i].available = package != chain.packages.end();
    if (statuses[i].available) {
      const auto versionsDir = chainVersionsDirectory(managerDataRoot, chain.ticker);
      statuses[i].installed = validateInstalledChain(versionsDir / package->second.sha256, package->second, chain).ok();
      statuses[i].updateAvailable = !statuses[i].installed && holdsAnotherVersion(versionsDir, package->second.sha256);
    }
  });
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
  object["updateAvailable"] = status.updateAvailable;
  return object;
}

}  // namespace lanvex
