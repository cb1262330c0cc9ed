#include "catalog_signing.h"

#include <boost/json/value.hpp>

#include "util/base64.h"
#include "util/json_write.h"

namespace lanvex::publisher {

namespace {

// The envelope (one JSON object and a line feed) around `payload` and its signature, provided that
// `verify` accepts it as the launcher would.
template <class Verify>
Result<std::string> signEnvelope(std::string_view payload, const SigningKey& key, Verify verify) {
  Result<std::string> signature = key.sign(payload);
  if (!signature) return signature.error();
  std::string envelope = R"({"schemaVersion":1,"payload":")" + encodeBase64(payload) + R"(","signature":")" +
                         encodeBase64(*signature) + "\"}\n";
  if (auto verified = verify(envelope, key.publicKeyBase64()); !verified) return verified.error();
  return envelope;
}

}  // namespace

Result<std::string> signCatalog(std::string_view payload, const SigningKey& key, std::string_view host,
                                std::chrono::system_clock::time_point now) {
  return signEnvelope(payload, key, [&](std::string_view envelope, const std::string& publicKey) {
    return verifyCatalogEnvelope(envelope, publicKey, host, now);
  });
}

Result<std::string> signRelease(std::string_view payload, const SigningKey& key, std::string_view host,
                                std::chrono::system_clock::time_point now) {
  return signEnvelope(payload, key, [&](std::string_view envelope, const std::string& publicKey) {
    return verifyReleaseEnvelope(envelope, publicKey, host, now);
  });
}

std::string releaseSummary(const ReleasePayload& payload) {
  std::string platforms;
  for (const auto& platform : payload.platforms) platforms += (platforms.empty() ? "" : ", ") + platform;
  return "release file version " + std::to_string(payload.version) + ", generated " + payload.generatedAt + ": Lanvex " +
         payload.launcherVersion + " for " + platforms + ", notes " + payload.notesUrl + "\n";
}

std::string encodeCatalogPayload(const CatalogPayload& payload) {
  boost::json::array chains;
  for (const auto& chain : payload.chains) {
    boost::json::object packages;
    for (const auto& [key, package] : chain.packages) {
      packages[key] = {{"url", package.url}, {"sha256", package.sha256}, {"size", package.size}};
    }
    chains.push_back({{"id", chain.id},
                      {"name", chain.name},
                      {"ticker", chain.ticker},
                      {"color", chain.color},
                      {"description", chain.description},
                      {"status", chain.status},
                      {"mobileWalletUrl", chain.mobileWalletUrl},
                      {"packages", packages}});
  }
  const boost::json::value document = {{"schemaVersion", payload.schemaVersion},
                                       {"version", payload.version},
                                       {"generatedAt", payload.generatedAt},
                                       {"chains", chains}};
  return json::encode(document);
}

std::string catalogSummary(const CatalogPayload& payload) {
  std::string summary = "version " + std::to_string(payload.version) + ", generated " + payload.generatedAt + ", " +
                        std::to_string(payload.chains.size()) + (payload.chains.size() == 1 ? " chain\n" : " chains\n");
  for (const auto& chain : payload.chains) {
    summary += "  " + chain.ticker + "  " + chain.name + "  " + chain.status + "  ";
    if (chain.packages.empty()) summary += "(no packages)";
    bool first = true;
    for (const auto& [platform, package] : chain.packages) {
      summary += (first ? "" : ", ") + platform;
      first = false;
    }
    summary += '\n';
  }
  return summary;
}

}  // namespace lanvex::publisher
