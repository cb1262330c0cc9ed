#include "support/catalog_fixture.h"

#include <cstdio>

#include "util/base64.h"
#include "util/text.h"

namespace lanvex::testing {

const publisher::SigningKey& testSigningKey() {
  static const publisher::SigningKey key = publisher::SigningKey::fromSeed(std::string(32, '\x2a')).value();
  return key;
}

std::string testCatalogKey() { return testSigningKey().publicKeyBase64(); }

CatalogChain validChain(std::string_view ticker) {
  CatalogChain chain;
  chain.id = "0123456789abcdef";
  chain.name = "Chain " + std::string(ticker);
  chain.ticker = ticker;
  chain.color = "#12AbEf";
  chain.description = "A test chain.";
  chain.status = "live";
  chain.mobileWalletUrl = "https://" + std::string(testPublisherHost) + "/pow/" + asciiLower(ticker) + "/mine/";
  chain.packages[std::string(platformKey)] = {"https://" + std::string(testPublisherHost) + "/pow/catalog/v1/packages/" +
                                                 asciiLower(ticker) + "-" + std::string(platformKey) + ".tar.gz",
                                             std::string(64, 'a'), 1234};
  return chain;
}

CatalogPayload validPayload(std::size_t chainCount, std::uint64_t version) {
  CatalogPayload payload;
  payload.schemaVersion = 1;
  payload.version = version;
  payload.generatedAt = "2026-01-02T03:04:05Z";
  for (std::size_t i = 0; i < chainCount; ++i) {
    char ticker[32];
    std::snprintf(ticker, sizeof ticker, "T%04zu", i);
    payload.chains.push_back(validChain(ticker));
  }
  return payload;
}

std::string signedEnvelope(std::string_view payloadBytes, const publisher::SigningKey& key) {
  return R"({"schemaVersion":1,"payload":")" + encodeBase64(payloadBytes) + R"(","signature":")" +
         encodeBase64(*key.sign(payloadBytes)) + "\"}";
}

}  // namespace lanvex::testing
