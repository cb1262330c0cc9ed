// The chain definition file `chain-desktop.json`: one small JSON object that travels with a
// chain's engines and names the chain, its engines, its peer-to-peer port and its bootstrap peers.
// The launcher only reads it, and trusts nothing in it until every field has been validated.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace lanvex {

// The file's name beside the launcher or in an installed package; messages name it by this text.
inline constexpr std::string_view chainManifestFileName = "chain-desktop.json";

// The most bytes the file may hold, by its reported size and by what is read of it.
inline constexpr std::size_t chainManifestSizeLimit = 32768;

// One chain's definition; a key missing from the file (or null) leaves its field at zero.
struct ChainManifest {
  std::int64_t schemaVersion = 0;
  std::string chainName;
  std::string ticker;
  // Base names of the engines' executables, without the platform's executable suffix.
  std::string daemonExecutable;
  std::string walletExecutable;
  std::int64_t p2pPort = 0;
  // Bootstrap peers as host:port, each on p2pPort.
  std::vector<std::string> seedNodes;
  // Decimal places of the chain's atomic unit, for showing amounts.
  std::int64_t decimalPlaces = 0;

  friend bool operator==(const ChainManifest&, const ChainManifest&) = default;
};

// Reads and validates `chain-desktop.json` from the directory that holds `executablePath`.
Result<ChainManifest> loadChainManifest(const std::filesystem::path& executablePath);

// Reads and validates the chain definition at `path`, which must be a regular file (not a link)
// of at most chainManifestSizeLimit bytes.
Result<ChainManifest> loadChainManifestFile(const std::filesystem::path& path);

// Reads and validates a chain definition from the file's bytes: exactly one JSON object with
// known keys, followed by nothing but white space.
Result<ChainManifest> parseChainManifest(std::string_view bytes);

// Checks every field, in a fixed order, and answers the first rule that fails.
Status validateChainManifest(const ChainManifest& manifest);

// Checks one bootstrap peer: a trimmed host:port on `p2pPort` whose host is a public IP address
// or a DNS name of two or more labels that is not a .local name.
Status validateSeedNode(std::string_view seed, std::int64_t p2pPort);

}  // namespace lanvex
