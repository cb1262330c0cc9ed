// The one catalogue the manager and the native commands work with: the cached copy in the manager
// data root and a fresh download are both verified in full, and the download wins when it
// verifies and is not older than a valid cached copy. An accepted download becomes the cache, so
// the launcher keeps working offline and never goes back to an older catalogue it has accepted.
// A cache that cannot be written does not cost the accepted download: it is answered all the same,
// with the reason it could not be kept.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "catalog/catalog.h"
#include "catalog/publisher_settings.h"
#include "catalog/signed_document.h"
#include "util/result.h"

namespace lanvex {

// The cache file's name directly inside the manager data root.
inline constexpr std::string_view catalogCacheFileName = "catalog.json";

// Where the catalogue lives on the publisher's host.
inline constexpr std::string_view catalogPath = "/pow/catalog/v1/catalog.json";

// How long one catalogue download may take, body included.
inline constexpr std::chrono::seconds catalogDownloadTimeLimit{20};

inline constexpr SignedDocumentKind catalogDocument{"catalog", catalogPath, catalogCacheFileName, catalogDocumentLimit,
                                                    catalogDownloadTimeLimit};

// The two ways a catalogue can have been obtained, shown to the user as they stand.
inline constexpr std::string_view catalogSourceLive = "live";
inline constexpr std::string_view catalogSourceOffline = "verified offline copy";

struct VerifiedCatalog {
  CatalogPayload payload;
  std::string source;       // catalogSourceLive or catalogSourceOffline
  std::string saveFailure;  // why a live copy could not be written to the cache; empty when it was kept
  std::string liveFailure;  // why the download was not taken when the offline copy answers; else empty
};

// Fetches the current envelope from the publisher: at most catalogDocumentLimit bytes, within
// catalogDownloadTimeLimit, status 200 only, redirects refused. `cancelled`, when given, is asked
// while the transfer runs and ends it with "download cancelled".
Result<std::string> downloadCatalog(const PublisherSettings& settings, const std::function<bool()>& cancelled = {});

// Chooses between the cached copy and a fresh download as described above. An accepted download
// that differs from the cached bytes is written to the cache (creating the root, owner-only)
// before it is answered; when that write fails, the failure is logged and answered in
// `saveFailure` beside the download. Fails only with "could not load a verified chain catalog: "
// and the download's failure. A cancelled download counts as a failed one.
Result<VerifiedCatalog> readVerifiedCatalog(const std::filesystem::path& managerDataRoot,
                                            const PublisherSettings& settings,
                                            const std::function<bool()>& cancelled = {});

}  // namespace lanvex
