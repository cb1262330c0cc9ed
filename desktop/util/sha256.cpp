#include "util/sha256.h"

#include <openssl/evp.h>

namespace lanvex {

void Sha256::ContextDeleter::operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }

Result<Sha256> Sha256::start() {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (context == nullptr) return Error{"sha256: out of memory"};
  Sha256 computation(context);
  if (EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) return Error{"sha256: cannot start"};
  return computation;
}

void Sha256::update(std::string_view bytes) { EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()); }

std::array<unsigned char, 32> Sha256::finish() {
  std::array<unsigned char, 32> digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(context_.get(), digest.data(), &length);
  return digest;
}

}  // namespace lanvex
