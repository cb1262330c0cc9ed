/*
 * Opens the publisher's envelope and gives back the payload's bytes only when their Ed25519
 * signature holds. Cheap checks of size and form come before the signature, and the payload is
 * never parsed here: the caller gets exactly the bytes that were signed.
 */
#include <memory>
#include <utility>

#include <openssl/evp.h>

#include "catalog/catalog.h"
#include "catalog/signed_document.h"
#include "util/base64.h"

namespace lanvex {

namespace {

struct PublicKeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct DigestContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Ed25519 in its pure form (no context, no pre-hash) over the message's exact bytes.
bool ed25519Verifies(std::string_view publicKey, std::string_view message, std::string_view signature) {
  // OpenSSL returns null for a key it cannot take, and the test below turns that into a failed
  // verification.
  std::unique_ptr<EVP_PKEY, PublicKeyDeleter> key(EVP_PKEY_new_raw_public_key(
      EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.data()), publicKey.size()));
  std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
  if (!key || !context) return false;
  // The digest stays null because Ed25519 does its own hashing; OpenSSL refuses a digest named
  // here.
  if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  // OpenSSL answers 1 for a match, but 0 or a negative number otherwise, so testing for nonzero
  // would accept errors.
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

}  // namespace

Result<std::string> openSignedEnvelope(std::string_view document, std::string_view publicKey, const SignedDocumentKind& kind) {
  const std::string noun(kind.noun);
  if (document.empty() || document.size() > kind.limit) return Error{noun + " is empty or too large"};
  Result<CatalogEnvelope> envelope = decodeCatalogEnvelope(document);
  if (!envelope) return Error{noun + " envelope is invalid: " + envelope.error().message};
  if (envelope->schemaVersion != 1) return Error{noun + " envelope version is unsupported"};

  const auto key = decodeBase64(publicKey);
  // The key comes from the app's settings, not from the document, so this message leaves out the
  // document's noun.
  if (!key || key->size() != 32) return Error{"the app contains an invalid catalog public key"};
  // The Base64 text is done with once decoded; its megabyte goes back before the payload's
  // records are made.
  auto payloadBytes = decodeBase64(std::exchange(envelope->payload, {}));
  if (!payloadBytes || payloadBytes->empty() || payloadBytes->size() > kind.limit) return Error{noun + " payload is invalid"};
  const auto signature = decodeBase64(envelope->signature);
  // The lengths are tested first, so the verification only sees a 32-byte key and a 64-byte
  // signature.
  if (!signature || signature->size() != 64 || !ed25519Verifies(*key, *payloadBytes, *signature)) {
    return Error{noun + " signature verification failed"};
  }
  return std::move(*payloadBytes);
}

}  // namespace lanvex
