#include "catalog_signing.h"

#include "util/base64.h"

namespace lanvex::publisher {

Result<std::string> signCatalog(std::string_view payload, const SigningKey& key, std::string_view host,
                                std::chrono::system_clock::time_point now) {
  Result<std::string> signature = key.sign(payload);
  if (!signature) return signature.error();
  std::string envelope = R"({"schemaVersion":1,"payload":")" + encodeBase64(payload) + R"(","signature":")" +
                         encodeBase64(*signature) + "\"}\n";
  if (Result<CatalogPayload> verified = verifyCatalogEnvelope(envelope, key.publicKeyBase64(), host, now); !verified) {
    return verified.error();
  }
  return envelope;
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
