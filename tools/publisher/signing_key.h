// The publisher's Ed25519 signing key: made once, kept as a PEM file readable by its owner only,
// and used to sign catalogue payloads that the launcher verifies with the matching public key.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "util/result.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace lanvex::publisher {

class SigningKey {
 public:
  // A new key from the system's cryptographic random source.
  static Result<SigningKey> generate();

  // The key whose 32-byte private seed is given (for fixed test keys).
  static Result<SigningKey> fromSeed(std::string_view seed);

  // Reads a PKCS#8 PEM private key, which must be an Ed25519 key.
  static Result<SigningKey> readPem(const std::filesystem::path& path);

  // Writes the private key as PKCS#8 PEM to a new file (never over an existing one), 0600.
  Status writePem(const std::filesystem::path& path) const;

  // The public key as the launcher's build setting takes it: 44 characters of standard Base64.
  std::string publicKeyBase64() const;

  // The 64-byte Ed25519 signature of `message`.
  Result<std::string> sign(std::string_view message) const;

 private:
  struct KeyDeleter {
    void operator()(EVP_PKEY* key) const;
  };
  explicit SigningKey(EVP_PKEY* key) : key_(key) {}
  std::unique_ptr<EVP_PKEY, KeyDeleter> key_;
};

}  // namespace lanvex::publisher
