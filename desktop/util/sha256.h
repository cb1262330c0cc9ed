// SHA-256 over bytes that arrive piece by piece: a package as it downloads, a file as it is read.
#pragma once

#include <array>
#include <memory>
#include <string_view>

#include "util/result.h"

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace lanvex {

class Sha256 {
 public:
  // A fresh computation, or an error when the crypto library could not make one.
  static Result<Sha256> start();

  void update(std::string_view bytes);

  // The digest of everything given; the computation is spent afterwards.
  std::array<unsigned char, 32> finish();

 private:
  struct ContextDeleter {
    void operator()(EVP_MD_CTX* context) const;
  };
  explicit Sha256(EVP_MD_CTX* context) : context_(context) {}
  std::unique_ptr<EVP_MD_CTX, ContextDeleter> context_;
};

}  // namespace lanvex
