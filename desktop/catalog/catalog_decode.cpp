#include <boost/json/value.hpp>

#include "catalog/catalog.h"
#include "util/strict_json.h"

namespace lanvex {

namespace {

json::FieldSet packageFields(CatalogPackage& package) {
  json::FieldSet fields;
  fields.field("url", package.url).field("sha256", package.sha256).field("size", package.size);
  return fields;
}

// The keys of `packages` are data, taken as written; a null entry is a package left at zero,
// which validation then refuses.
Status readPackages(const boost::json::value& value, std::map<std::string, CatalogPackage>& packages) {
  if (!value.is_object()) return Error{"cannot read value into field \"packages\" of type map[string]catalogPackage"};
  for (const auto& member : value.get_object()) {
    CatalogPackage package;
    if (Status read = packageFields(package).read(member.value()); !read) return read;
    packages[std::string(member.key())] = std::move(package);
  }
  return {};
}

json::FieldSet chainFields(CatalogChain& chain) {
  json::FieldSet fields;
  fields.field("id", chain.id)
      .field("name", chain.name)
      .field("ticker", chain.ticker)
      .field("color", chain.color)
      .field("description", chain.description)
      .field("status", chain.status)
      .field("mobileWalletUrl", chain.mobileWalletUrl)
      .custom("packages", [&chain](const boost::json::value& value) { return readPackages(value, chain.packages); });
  return fields;
}

Status readChains(const boost::json::value& value, std::vector<CatalogChain>& chains) {
  if (!value.is_array()) return Error{"cannot read value into field \"chains\" of type []catalogChain"};
  std::vector<CatalogChain> read;
  read.reserve(value.get_array().size());
  for (const auto& element : value.get_array()) {
    CatalogChain chain;
    if (Status status = chainFields(chain).read(element); !status) return status;
    read.push_back(std::move(chain));
  }
  chains = std::move(read);
  return {};
}

}  // namespace

Result<CatalogEnvelope> decodeCatalogEnvelope(std::string_view document) {
  CatalogEnvelope envelope;
  json::FieldSet fields;
  fields.field("schemaVersion", envelope.schemaVersion)
      .field("payload", envelope.payload)
      .field("signature", envelope.signature);
  if (Status status = json::decodeStrictJSON(document, fields); !status) return status.error();
  return envelope;
}

Result<CatalogPayload> decodeCatalogPayload(std::string_view document) {
  CatalogPayload payload;
  json::FieldSet fields;
  fields.field("schemaVersion", payload.schemaVersion)
      .field("version", payload.version)
      .field("generatedAt", payload.generatedAt)
      .custom("chains", [&payload](const boost::json::value& value) { return readChains(value, payload.chains); });
  if (Status status = json::decodeStrictJSON(document, fields); !status) return status.error();
  return payload;
}

}  // namespace lanvex
