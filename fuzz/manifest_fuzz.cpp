// Feeds arbitrary bytes through the chain definition's reading and validation, exactly as the
// bytes of a chain-desktop.json file would go.
#include <cstdint>
#include <string_view>

#include "chain/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A larger file is refused by its size before it is read.
  if (size > lanvex::chainManifestSizeLimit) return 0;
  const auto manifest = lanvex::parseChainManifest(std::string_view(reinterpret_cast<const char*>(data), size));
  // Whatever the reading lets through must stand up to validation again, as a runtime repeats it.
  if (manifest && !lanvex::validateChainManifest(*manifest)) __builtin_trap();
  return 0;
}
