#include "signing_key.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "platform/file_reading.h"
#include "platform/private_file.h"
#include "util/base64.h"

namespace lanvex::publisher {

namespace {

Error openSslError(std::string_view what) {
  char reason[256] = "unknown reason";
  if (const unsigned long code = ERR_get_error(); code != 0) ERR_error_string_n(code, reason, sizeof reason);
  ERR_clear_error();
  return Error{std::string(what) + ": " + reason};
}

struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct DigestContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

constexpr std::size_t pemSizeLimit = 16384;

}  // namespace

void SigningKey::KeyDeleter::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }

Result<SigningKey> SigningKey::generate() {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  if (key == nullptr) return openSslError("could not make an Ed25519 key");
  return SigningKey(key);
}

Result<SigningKey> SigningKey::fromSeed(std::string_view seed) {
  EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                               reinterpret_cast<const unsigned char*>(seed.data()), seed.size());
  if (key == nullptr) return openSslError("invalid Ed25519 seed");
  return SigningKey(key);
}

Result<SigningKey> SigningKey::readPem(const std::filesystem::path& path) {
  const FileReadResult file = readFilePrefix(path, pemSizeLimit);
  if (file.failure) return file.failure->error;
  std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(file.bytes.data(), static_cast<int>(file.bytes.size())));
  if (!bio) return openSslError("read " + pathText(path));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr);
  if (key == nullptr) return openSslError(pathText(path) + " holds no readable private key");
  SigningKey signingKey(key);
  if (EVP_PKEY_get_id(key) != EVP_PKEY_ED25519) return Error{pathText(path) + " does not hold an Ed25519 key"};
  return signingKey;
}

Status SigningKey::writePem(const std::filesystem::path& path) const {
  std::unique_ptr<BIO, BioDeleter> bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key_.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return openSslError("could not encode the key");
  }
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &data);
  return writeNewPrivateFile(path, std::string_view(data, static_cast<std::size_t>(length)));
}

std::string SigningKey::publicKeyBase64() const {
  unsigned char raw[32];
  std::size_t length = sizeof raw;
  if (EVP_PKEY_get_raw_public_key(key_.get(), raw, &length) != 1) return {};
  return encodeBase64(std::string_view(reinterpret_cast<const char*>(raw), length));
}

Result<std::string> SigningKey::sign(std::string_view message) const {
  std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
  std::string signature(64, '\0');
  std::size_t length = signature.size();
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
      EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
    return openSslError("could not sign");
  }
  signature.resize(length);
  return signature;
}

}  // namespace lanvex::publisher
