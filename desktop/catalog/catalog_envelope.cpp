#include "catalog/catalog.h"
#include "catalog/catalog_retrieval.h"

namespace lanvex {

Result<CatalogPayload> verifyCatalogEnvelope(std::string_view document, std::string_view publicKey,
                                             std::string_view publisherHost, std::chrono::system_clock::time_point now) {
  Result<std::string> payloadBytes = openSignedEnvelope(document, publicKey, catalogDocument);
  if (!payloadBytes) return payloadBytes.error();
  // Only signed bytes are ever parsed.
  Result<CatalogPayload> payload = decodeCatalogPayload(*payloadBytes);
  if (!payload) return Error{"signed catalog payload is invalid: " + payload.error().message};
  if (Status valid = validateCatalog(*payload, publisherHost, now); !valid) return valid.error();
  return payload;
}

}  // namespace lanvex
