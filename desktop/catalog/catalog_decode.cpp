/*
 * Binds JSON keys to the members of the catalogue's records and reads documents through the strict
 * decoder with those bindings. The payload's bindings nest: an element of `chains` is read with
 * chainFields, and an entry of its `packages` with packageFields. Decoding settles the shape of a
 * document and nothing more, so the values still have to pass verifyCatalogEnvelope's checks.
 */
#include "catalog/catalog_decode.h"

namespace lanvex {

namespace {

json::FieldSet packageFields(CatalogPackage& package) {
  json::FieldSet fields;
  fields.field("url", package.url).field("sha256", package.sha256).field("size", package.size);
  return fields;
}

// The keys of `packages` are data, taken as written; a null entry is a package left at zero,
// which validation then refuses.
json::FieldSet chainFields(CatalogChain& chain) {
  json::FieldSet fields;
  fields.field("id", chain.id)
      .field("name", chain.name)
      .field("ticker", chain.ticker)
      .field("color", chain.color)
      .field("description", chain.description)
      .field("status", chain.status)
      .field("mobileWalletUrl", chain.mobileWalletUrl)
      .recordsByKey("packages", "map[string]catalogPackage", chain.packages, packageFields);
  return fields;
}

}  // namespace

json::FieldSet catalogEnvelopeFields(CatalogEnvelope& envelope) {
  json::FieldSet fields;
  fields.field("schemaVersion", envelope.schemaVersion).field("payload", envelope.payload).field("signature", envelope.signature);
  return fields;
}

json::FieldSet catalogPayloadFields(CatalogPayload& payload) {
  json::FieldSet fields;
  fields.field("schemaVersion", payload.schemaVersion)
      .field("version", payload.version)
      .field("generatedAt", payload.generatedAt)
      .records("chains", "[]catalogChain", payload.chains, chainFields);
  return fields;
}

Result<CatalogEnvelope> decodeCatalogEnvelope(std::string_view document) { return json::decodeStrictJSON(document, catalogEnvelopeFields); }

// A payload of version 0 decodes here without error; validateCatalog refuses it afterwards, so
// callers must not take a decoded payload for a valid one.
Result<CatalogPayload> decodeCatalogPayload(std::string_view document) { return json::decodeStrictJSON(document, catalogPayloadFields); }

}  // namespace lanvex
