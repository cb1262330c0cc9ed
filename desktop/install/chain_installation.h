// Installing a catalogue chain's engine package into the manager data root, and the check that
// decides whether a version on disk is a complete, matching installation. A version directory
// (chains/TICKER/versions/SHA256) is either absent or complete: it is assembled and checked under
// a temporary name, flushed to stable storage, and made visible by one rename.
//
// The manager data root:
//   catalog.json                      the cached signed catalogue
//   chains/TICKER/versions/SHA256/    one installed version: installed.json, chain-desktop.json,
//                                     LICENSE, bin/ (and Contents/ for bundle layouts)
//   chains/TICKER/versions/.download-*, .install-*   an installation in progress
//   chains/TICKER/data/               the chain's data, shared by all its versions
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "catalog/catalog.h"
#include "catalog/publisher_settings.h"
#include "chain/manifest.h"
#include "install/copy_with_progress.h"
#include "util/result.h"

namespace lanvex {

// The install marker `installed.json` of a version directory.
struct InstallMarker {
  std::int64_t schemaVersion = 0;
  std::string ticker;
  std::string platform;
  std::string packageSha256;
};

// The most bytes an install marker may have.
inline constexpr std::size_t installMarkerSizeLimit = 4096;

// The most bytes a package's LICENSE may have.
inline constexpr std::uintmax_t licenceSizeLimit = 1048576;

struct InstalledChain {
  ChainManifest manifest;
  std::filesystem::path binDir;
  std::filesystem::path dir;
};

// chains/TICKER/versions and chains/TICKER/data under the manager data root.
std::filesystem::path chainVersionsDirectory(const std::filesystem::path& managerDataRoot, std::string_view ticker);
std::filesystem::path managedChainDataDirectory(const std::filesystem::path& managerDataRoot, std::string_view ticker);

// The marker as written: compact JSON with the keys in order and one line feed.
std::string encodeInstallMarker(const InstallMarker& marker);

// Installs `package` of `chain` unless its version directory is already there, in which case that
// directory's check decides. On failure no temporary file or directory remains. `cancelled`, when
// given, is asked throughout (download, each extracted entry, each directory flush, each step of
// the checks) and ends the installation with "download cancelled".
Result<InstalledChain> installChainPackage(const std::filesystem::path& managerDataRoot, const PublisherSettings& settings,
                                           const CatalogPackage& package, const ProgressCallback& progress,
                                           const CatalogChain& chain, const std::function<bool()>& cancelled = {});

// Checks what a package put in `dir` against the chain: its chain definition and that
// definition's identity, the licence, and both engine files. The publisher's lint runs this on a
// package before it is ever installed; the installed-chain check runs it after the marker.
Result<InstalledChain> validatePackageContents(const std::filesystem::path& dir, const CatalogChain& chain,
                                               const std::function<bool()>& cancelled = {});

// Checks a version directory against the catalogue without changing anything: marker, chain
// definition and its identity, licence, and both engine files. Reads two small files, hashes nothing.
// `cancelled`, when given, is asked between the steps and ends the check with "download cancelled".
Result<InstalledChain> validateInstalledChain(const std::filesystem::path& versionDir, const CatalogPackage& package,
                                              const CatalogChain& chain, const std::function<bool()>& cancelled = {});

}  // namespace lanvex
