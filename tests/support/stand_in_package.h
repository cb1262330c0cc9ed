// Engine packages for tests that install chains without running them: a chain definition, a
// licence and two engine files that are no programs. Installed, such a package passes every
// check, and a runtime can be made of it; its engines only fail to start.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "catalog/catalog.h"

namespace lanvex::testing {

class HttpsTestPublisher;

// The package's bytes, as a publisher packs them, for `chain` with its P2P port; `licence` tells
// one version of the chain's package from another.
std::string standInPackage(const CatalogChain& chain, std::int64_t p2pPort = 28080, std::string_view licence = "MIT");

// Publishes `bytes` at `target` (under the package path) and answers the catalogue's entry for them.
CatalogPackage publishPackage(HttpsTestPublisher& publisher, const std::string& target, const std::string& bytes);

}  // namespace lanvex::testing
