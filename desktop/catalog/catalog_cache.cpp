#include "catalog/catalog_retrieval.h"

#include <string>

#include "platform/file_reading.h"
#include "platform/log.h"
#include "platform/private_file.h"

namespace lanvex {

Result<VerifiedCatalog> readVerifiedCatalog(const std::filesystem::path& managerDataRoot,
                                            const PublisherSettings& settings,
                                            const std::function<bool()>& cancelled) {
  const std::filesystem::path cachePath = managerDataRoot / catalogCacheFileName;

  // A cache that cannot be read, or no longer verifies, simply does not count. Reading one byte
  // past the limit lets verification see an oversized file for what it is.
  std::optional<CatalogPayload> cached;
  const FileReadResult cacheFile = readFilePrefix(cachePath, catalogDocumentLimit + 1);
  if (!cacheFile.failure) {
    Result<CatalogPayload> verified = verifyCatalogEnvelope(cacheFile.bytes, settings.catalogKey, settings.host);
    if (verified) cached = std::move(*verified);
  }

  // The publisher is asked every time, also when the cache is valid.
  Error liveFailure;
  Result<std::string> downloaded = downloadCatalog(settings, cancelled);
  if (downloaded) {
    Result<CatalogPayload> verified = verifyCatalogEnvelope(*downloaded, settings.catalogKey, settings.host);
    if (verified && (!cached || verified->version >= cached->version)) {
      VerifiedCatalog live{std::move(*verified), std::string(catalogSourceLive), {}, {}};
      // The same bytes again need no write, so a full disk cannot cost a catalogue already kept.
      // A write that fails costs only the offline copy: what was just verified is as good for
      // this run, and the cache keeps the last copy it holds.
      if (cached && cacheFile.bytes == *downloaded) return live;
      if (Status written = atomicWritePrivateFile(cachePath, *downloaded); !written) {
        logLine("verified chain catalog could not be saved: " + written.error().message);
        live.saveFailure = written.error().message;
      }
      return live;
    }
    liveFailure = verified ? Error{"the publisher's catalog version " + std::to_string(verified->version) +
                                   " is older than the cached version " + std::to_string(cached->version)}
                           : verified.error();
  } else {
    liveFailure = downloaded.error();
  }

  if (cached) return VerifiedCatalog{std::move(*cached), std::string(catalogSourceOffline), {}, liveFailure.message};
  return Error{"could not load a verified chain catalog: " + liveFailure.message};
}

}  // namespace lanvex
