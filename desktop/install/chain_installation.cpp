#include "install/chain_installation.h"

#include "chain/engine_file.h"
#include "install/package_download.h"
#include "install/package_extraction.h"
#include "platform/file_reading.h"
#include "platform/file_status.h"
#include "platform/platform_key.h"
#include "platform/private_directories.h"
#include "platform/private_file.h"
#include "platform/removed_on_exit.h"
#include "util/cancellation.h"
#include "util/json_write.h"
#include "util/strict_json.h"

#include <boost/json/value.hpp>

namespace lanvex {

namespace {

const Error cancelledError{std::string(cancelledMessage)};

// Everything extracted must survive a power cut once the version is visible: every directory of
// the tree is flushed (the files were flushed as they were written), deepest first.
Status flushTree(const std::filesystem::path& root, const std::function<bool()>& cancelled) {
  // Where there is nothing to flush the walk is skipped too: it would meet paths too long for the
  // standard library's directory listing there.
  if (!directoryEntriesNeedFlushing) return {};
  std::vector<std::filesystem::path> directories;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(root, error); !error && it != std::filesystem::recursive_directory_iterator();
       it.increment(error)) {
    if (it->is_directory(error) && !it->is_symlink(error)) directories.push_back(it->path());
  }
  if (error) return Error{"read " + root.string() + ": " + error.message()};
  for (auto it = directories.rbegin(); it != directories.rend(); ++it) {
    if (isCancelled(cancelled)) return cancelledError;
    if (Status flushed = flushDirectory(*it); !flushed) return flushed;
  }
  return flushDirectory(root);
}

Result<InstallMarker> readInstallMarker(const std::filesystem::path& versionDir) {
  const Error unreadable{"installed chain marker is missing or invalid"};
  const FileReadResult file = readFilePrefix(versionDir / "installed.json", installMarkerSizeLimit + 1);
  if (file.failure || file.bytes.size() > installMarkerSizeLimit) return unreadable;
  InstallMarker marker;
  json::FieldSet fields;
  fields.field("schemaVersion", marker.schemaVersion)
      .field("ticker", marker.ticker)
      .field("platform", marker.platform)
      .field("packageSha256", marker.packageSha256);
  if (!json::decodeStrictJSON(file.bytes, fields)) return Error{"installed chain marker does not match the signed catalog"};
  return marker;
}

bool licenceIsValid(const std::filesystem::path& path) {
  const EntryStatus entry = entryWithoutFollowing(path);
  return entry.kind == EntryKind::regularFile && entry.size >= 1 && entry.size <= licenceSizeLimit;
}

}  // namespace

std::filesystem::path chainVersionsDirectory(const std::filesystem::path& managerDataRoot, std::string_view ticker) {
  return managerDataRoot / "chains" / std::string(ticker) / "versions";
}

std::filesystem::path managedChainDataDirectory(const std::filesystem::path& managerDataRoot, std::string_view ticker) {
  return managerDataRoot / "chains" / std::string(ticker) / "data";
}

std::string encodeInstallMarker(const InstallMarker& marker) {
  boost::json::object object;
  object["schemaVersion"] = marker.schemaVersion;
  object["ticker"] = marker.ticker;
  object["platform"] = marker.platform;
  object["packageSha256"] = marker.packageSha256;
  return json::encode(object) + "\n";
}

Result<InstalledChain> validateInstalledChain(const std::filesystem::path& versionDir, const CatalogPackage& package,
                                              const CatalogChain& chain, const std::function<bool()>& cancelled) {
  if (isCancelled(cancelled)) return cancelledError;
  Result<InstallMarker> marker = readInstallMarker(versionDir);
  if (!marker) return marker.error();
  if (marker->schemaVersion != 1 || marker->ticker != chain.ticker || marker->platform != platformKey ||
      marker->packageSha256 != package.sha256) {
    return Error{"installed chain marker does not match the signed catalog"};
  }
  return validatePackageContents(versionDir, chain, cancelled);
}

Result<InstalledChain> validatePackageContents(const std::filesystem::path& versionDir, const CatalogChain& chain,
                                               const std::function<bool()>& cancelled) {
  if (isCancelled(cancelled)) return cancelledError;
  Result<ChainManifest> manifest = loadChainManifestFile(versionDir / chainManifestFileName);
  if (!manifest) return manifest.error();
  if (manifest->ticker != chain.ticker || manifest->chainName != chain.name) {
    return Error{"installed chain manifest identity does not match the signed catalog"};
  }
  if (!licenceIsValid(versionDir / "LICENSE")) return Error{"installed chain redistribution licence is missing or invalid"};
  const std::filesystem::path binDir = versionDir / "bin";
  for (const std::string* engine : {&manifest->daemonExecutable, &manifest->walletExecutable}) {
    if (isCancelled(cancelled)) return cancelledError;
    if (Result<std::filesystem::path> found = engineExecutable(binDir, *engine); !found) return found.error();
  }
  return InstalledChain{std::move(*manifest), binDir, versionDir};
}

Result<InstalledChain> installChainPackage(const std::filesystem::path& managerDataRoot, const PublisherSettings& settings,
                                           const CatalogPackage& package, const ProgressCallback& progress,
                                           const CatalogChain& chain, const std::function<bool()>& cancelled) {
  const std::filesystem::path versions = chainVersionsDirectory(managerDataRoot, chain.ticker);
  if (Status created = createPrivateDirectories(versions); !created) return created.error();
  const std::filesystem::path versionDir = versions / package.sha256;

  const EntryStatus version = entryWithoutFollowing(versionDir);
  switch (version.kind) {
    case EntryKind::directory: return validateInstalledChain(versionDir, package, chain, cancelled);
    case EntryKind::missing: break;
    case EntryKind::unreadable: return Error{"lstat " + pathText(versionDir) + ": " + version.failure};
    default: return Error{"installed chain version path is unsafe"};
  }

  Result<std::filesystem::path> downloaded = downloadPackage(settings, versions, package, progress, cancelled);
  if (!downloaded) return downloaded.error();
  RemovedOnExit download(*downloaded);

  Result<std::filesystem::path> temporary = createPrivateTemporaryDirectory(versions, ".install-");
  if (!temporary) return temporary.error();
  RemovedOnExit unpacked(*temporary);

  if (Status extracted = extractPackage(*downloaded, *temporary, platformKey, {}, cancelled); !extracted) return extracted.error();
  const InstallMarker marker{1, chain.ticker, std::string(platformKey), package.sha256};
  if (Status written = atomicWritePrivateFile(*temporary / "installed.json", encodeInstallMarker(marker)); !written) {
    return written.error();
  }
  Result<InstalledChain> installed = validateInstalledChain(*temporary, package, chain, cancelled);
  if (!installed) return installed.error();
  if (Status flushed = flushTree(*temporary, cancelled); !flushed) return flushed.error();
  if (Status renamed = replacePath(*temporary, versionDir); !renamed) return renamed.error();
  unpacked.release();
  // The version is in place whatever happens now: a versions directory that cannot be flushed only
  // leaves the rename less durable.
  (void)flushDirectory(versions);
  installed->dir = versionDir;
  installed->binDir = versionDir / "bin";
  return installed;
}

}  // namespace lanvex
