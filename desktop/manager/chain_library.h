// The library of chains as the manager and the catalogue command show it: every chain of the
// signed catalogue in catalogue order, with whether it has a package for this platform, whether
// that package's version is installed and whole, and whether another version is installed instead.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "catalog/catalog.h"

namespace lanvex {

struct ManagerChainStatus {
  std::string id;
  std::string name;
  std::string ticker;
  std::string color;
  std::string description;
  std::string status;
  std::string mobileWalletUrl;
  std::string platform;    // this launcher's platform key
  bool available = false;  // the catalogue has a package for this platform
  bool installed = false;  // available, and its version directory passes the installed-chain check
  // Available and not installed, while an earlier version of the chain is on disk: opening it
  // updates its engines.
  bool updateAvailable = false;

  friend bool operator==(const ManagerChainStatus&, const ManagerChainStatus&) = default;
};

// The installed checks are spread over the cores in runs of at least this many chains: below it a
// thread costs more to start than the checks it would take over.
inline constexpr std::size_t installedChecksPerThread = 64;

// The statuses of `chains` against the versions installed under `managerDataRoot`; takes no lock
// and only reads the disk for chains that have a package for this platform.
std::vector<ManagerChainStatus> libraryChains(const std::filesystem::path& managerDataRoot,
                                              const std::vector<CatalogChain>& chains);

// The status as a JSON object with its members in declared order.
boost::json::object chainStatusJson(const ManagerChainStatus& status);

}  // namespace lanvex
