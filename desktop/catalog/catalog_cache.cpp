#include <optional>

#include "catalog/catalog_retrieval.h"
#include "platform/log.h"

namespace lanvex {

Result<VerifiedCatalog> readVerifiedCatalog(const std::filesystem::path& managerDataRoot,
                                            const PublisherSettings& settings,
                                            const std::function<bool()>& cancelled) {
  std::optional<CatalogPayload> copies[2];
  const auto check = [&settings, &copies](std::string_view document, SignedCopy copy) -> Result<std::uint64_t> {
    Result<CatalogPayload> verified = verifyCatalogEnvelope(document, settings.catalogKey, settings.host);
    if (!verified) return verified.error();
    const std::uint64_t version = verified->version;
    copies[static_cast<int>(copy)] = std::move(*verified);
    return version;
  };
  Result<ChosenCopy> chosen = chooseSignedCopy(managerDataRoot, settings, catalogDocument, check, cancelled);
  if (!chosen) return Error{"could not load a verified chain catalog: " + chosen.error().message};
  if (chosen->copy == SignedCopy::cached) {
    return VerifiedCatalog{std::move(*copies[static_cast<int>(SignedCopy::cached)]), std::string(catalogSourceOffline), {},
                           chosen->liveFailure};
  }
  if (!chosen->saveFailure.empty()) logLine("verified chain catalog could not be saved: " + chosen->saveFailure);
  return VerifiedCatalog{std::move(*copies[static_cast<int>(SignedCopy::downloaded)]), std::string(catalogSourceLive),
                         chosen->saveFailure, {}};
}

Result<std::string> downloadCatalog(const PublisherSettings& settings, const std::function<bool()>& cancelled) {
  return downloadSignedDocument(settings, catalogDocument, cancelled);
}

}  // namespace lanvex
