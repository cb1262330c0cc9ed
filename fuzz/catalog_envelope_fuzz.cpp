// Feeds arbitrary bytes to the catalogue's verification two ways: as an envelope document checked
// under a fixed test key (the corpus holds validly signed envelopes to mutate), and as a payload
// that is signed with that key first, so the strict payload reader and every catalogue rule are
// reached too, which a mutated signature alone never would. The bytes are also read as either
// document in one pass and by mapping the parsed value; the two must agree.
#include <cstdint>
#include <string>
#include <string_view>

#include "catalog/catalog.h"
#include "catalog/catalog_decode.h"
#include "signing_key.h"
#include "util/base64.h"

namespace {

const lanvex::publisher::SigningKey& fuzzKey() {
  static const lanvex::publisher::SigningKey key = lanvex::publisher::SigningKey::fromSeed(std::string(32, '\x2a')).value();
  return key;
}

// Reads `input` in one pass with `decode` and by mapping its parsed value into a record described
// by `fieldsOf`; false when the two give different records or messages.
template <class Record>
bool readingsAgree(std::string_view input, lanvex::Result<Record> (*decode)(std::string_view),
                   lanvex::json::FieldSet (*fieldsOf)(Record&), bool (*same)(const Record&, const Record&)) {
  Record mapped;
  const lanvex::Status viaValue = lanvex::json::decodeStrictJSON(input, fieldsOf(mapped));
  const lanvex::Result<Record> onePass = decode(input);
  if (onePass.ok() != viaValue.ok()) return false;
  return onePass ? same(*onePass, mapped) : onePass.error().message == viaValue.error().message;
}

bool sameEnvelope(const lanvex::CatalogEnvelope& a, const lanvex::CatalogEnvelope& b) {
  return a.schemaVersion == b.schemaVersion && a.payload == b.payload && a.signature == b.signature;
}

bool samePayload(const lanvex::CatalogPayload& a, const lanvex::CatalogPayload& b) { return a == b; }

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

  if (!readingsAgree(input, lanvex::decodeCatalogEnvelope, lanvex::catalogEnvelopeFields, sameEnvelope)) __builtin_trap();
  if (!readingsAgree(input, lanvex::decodeCatalogPayload, lanvex::catalogPayloadFields, samePayload)) __builtin_trap();
  return 0;
}
