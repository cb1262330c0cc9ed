#include "engine/wallet_seed.h"

#include <algorithm>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "util/text.h"

namespace lanvex::sim {
namespace {

constexpr std::string_view addressPrefix = "LVX";
constexpr std::string_view addressTag = "lanvex-sim-address:";

std::string_view bytesOf(const auto& array) {
  return std::string_view(reinterpret_cast<const char*>(array.data()), array.size());
}

}  // namespace

Result<WalletSeed> randomSeed() {
  WalletSeed seed{};
  if (RAND_bytes(seed.data(), static_cast<int>(seed.size())) != 1) {
    char reason[256];
    ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
    return Error{std::string("random source failed: ") + reason};
  }
  return seed;
}

std::string addressOf(const WalletSeed& seed) {
  return std::string(addressPrefix) + hexLower(bytesOf(sha256(std::string(addressTag) + std::string(bytesOf(seed)))));
}

bool isSimulatedAddress(std::string_view text) {
  if (!text.starts_with(addressPrefix) || text.size() != addressPrefix.size() + 64) return false;
  text.remove_prefix(addressPrefix.size());
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::array<unsigned char, 32> sha256(std::string_view bytes) {
  std::array<unsigned char, 32> digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return digest;
}

}  // namespace lanvex::sim
