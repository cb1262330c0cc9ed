/*
 * Fetches the current release file through chooseSignedCopy, which calls the check for the kept
 * copy and for the download, and hands out only a downloaded payload.
 */
#include <optional>

#include "catalog/release.h"

namespace lanvex {

Result<VerifiedRelease> readVerifiedRelease(const std::filesystem::path& folder, const PublisherSettings& settings,
                                            const std::function<bool()>& cancelled) {
  std::optional<ReleasePayload> downloaded;
  const auto check = [&settings, &downloaded](std::string_view document, SignedCopy copy) -> Result<std::uint64_t> {
    Result<ReleasePayload> verified = verifyReleaseEnvelope(document, settings.catalogKey, settings.host);
    if (!verified) return verified.error();
    const std::uint64_t version = verified->version;
    // Also filled when the download verifies but is older than the kept copy; the choice below
    // then is the cached copy, and this payload is dropped.
    if (copy == SignedCopy::downloaded) downloaded = std::move(*verified);
    return version;
  };
  Result<ChosenCopy> chosen = chooseSignedCopy(folder, settings, releaseDocument, check, cancelled);
  if (!chosen) return chosen.error();
  // The kept copy is only the floor: a notice comes from what the publisher serves now.
  if (chosen->copy == SignedCopy::cached) return Error{chosen->liveFailure};
  return VerifiedRelease{std::move(*downloaded), chosen->saveFailure};
}

}  // namespace lanvex
