/*
 * Builds the library listing in two passes and turns its entries into JSON. The first pass copies
 * the catalogue's fields in order; the second looks up this platform's package and checks its
 * installed version on disk, in parallel.
 */
#include "manager/chain_library.h"

#include <boost/json/value.hpp>

#include "install/chain_installation.h"
#include "platform/platform_key.h"
#include "util/parallel_for.h"

namespace lanvex {

std::vector<ManagerChainStatus> libraryChains(const std::filesystem::path& managerDataRoot,
                                              const std::vector<CatalogChain>& chains) {
  std::vector<ManagerChainStatus> statuses;
  statuses.reserve(chains.size());
  for (const auto& chain : chains) {
    // The two flags keep their default of false here. Every element exists before the parallel
    // pass, so each index writes to its own entry and the vector never grows under it.
    statuses.push_back({chain.id, chain.name, chain.ticker, chain.color, chain.description, chain.status,
                        chain.mobileWalletUrl, std::string(platformKey)});
  }
  // Each check is a dozen file queries; a large library's checks are spread over the cores.
  parallelFor(chains.size(), installedChecksPerThread, [&](std::size_t i) {
    const CatalogChain& chain = chains[i];
    const auto package = chain.packages.find(std::string(platformKey));
    statuses[i].available = package != chain.packages.end();
    if (statuses[i].available) {
      // The version directory is named by the package's hash, so once the catalogue lists a
      // different package the chain reads as not installed until that one is in place.
      const auto versionDir = chainVersionsDirectory(managerDataRoot, chain.ticker) / package->second.sha256;
      statuses[i].installed = validateInstalledChain(versionDir, package->second, chain).ok();
    }
  });
  return statuses;
}

boost::json::object chainStatusJson(const ManagerChainStatus& status) {
  // Boost.JSON keeps insertion order, so the order of these assignments is the order of the
  // output.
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
