// Feeds arbitrary bytes to the catalogue's verification two ways: as an envelope document checked
// under a fixed test key (the corpus holds validly signed envelopes to mutate), and as a payload
// that is signed with that key first, so the strict payload reader and every catalogue rule are
// reached too, which a mutated signature alone never would.
#include <cstdint>
#include <string>
#include <string_view>

#include "catalog/catalog.h"
#include "signing_key.h"
#include "util/base64.h"

namespace {

const lanvex::publisher::SigningKey& fuzzKey() {
  static const lanvex::publisher::SigningKey key = lanvex::publisher::SigningKey::fromSeed(std::string(32, '\x2a')).value();
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string publicKey = fuzzKey().publicKeyBase64();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto asEnvelope = lanvex::verifyCatalogEnvelope(input, publicKey, "publisher.test");
  // Whatever is accepted must pass the payload rules again, as every later reader relies on.
  if (asEnvelope && !lanvex::validateCatalog(*asEnvelope, "publisher.test")) __builtin_trap();

  const std::string envelope = R"({"schemaVersion":1,"payload":")" + lanvex::encodeBase64(input) + R"(","signature":")" +
                               lanvex::encodeBase64(fuzzKey().sign(input).value()) + "\"}";
  const auto asPayload = lanvex::verifyCatalogEnvelope(envelope, publicKey, "publisher.test");
  if (asPayload && !lanvex::validateCatalog(*asPayload, "publisher.test")) __builtin_trap();
  return 0;
}
