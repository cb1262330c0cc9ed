#include "engine/wallet_keys.h"

#include <array>
#include <cstring>

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "engine/private_file.h"
#include "engine/sim_address.h"
#include "platform/private_file.h"
#include "util/json_write.h"
#include "util/text.h"

namespace lanvex::sim {
namespace {

constexpr std::string_view keysFormat = "lanvex-sim-wallet-keys/1";
constexpr int derivationRounds = 20000;
constexpr std::size_t saltLength = 16;
constexpr std::size_t hashLength = 32;

// What the password unlocks: a hash to recognise it by and a pad that masks the seed.
struct PasswordKeys {
  std::array<unsigned char, hashLength> hash{};
  WalletSeed pad{};
};

Result<PasswordKeys> derive(std::string_view password, std::string_view salt) {
  std::array<unsigned char, hashLength + sizeof(WalletSeed)> output{};
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                        derivationRounds, EVP_sha256(), static_cast<int>(output.size()), output.data()) != 1) {
    return Error{"password derivation failed"};
  }
  PasswordKeys keys;
  std::memcpy(keys.hash.data(), output.data(), hashLength);
  std::memcpy(keys.pad.data(), output.data() + hashLength, keys.pad.size());
  return keys;
}

std::string_view bytesOf(const auto& array) {
  return std::string_view(reinterpret_cast<const char*>(array.data()), array.size());
}

// Decodes exactly `length` bytes written as lower-case hexadecimal digits.
bool hexBytes(const boost::json::value* text, unsigned char* out, std::size_t length) {
  if (text == nullptr || !text->is_string() || text->as_string().size() != 2 * length) return false;
  std::size_t written = 0;
  return OPENSSL_hexstr2buf_ex(out, length, &written, text->as_string().c_str(), '\0') == 1 && written == length;
}

WalletSeed masked(const WalletSeed& seed, const WalletSeed& pad) {
  WalletSeed out{};
  for (std::size_t index = 0; index < seed.size(); ++index) out[index] = seed[index] ^ pad[index];
  return out;
}

}  // namespace

Status writeWalletKeys(const std::filesystem::path& path, const WalletSeed& seed, std::string_view password) {
  std::array<unsigned char, saltLength> salt{};
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) return Error{"random source failed"};
  const Result<PasswordKeys> keys = derive(password, bytesOf(salt));
  if (!keys) return keys.error();
  const boost::json::object record{
      {"format", keysFormat},
      {"address", primaryAddress(seed)},
      {"salt", hexLower(bytesOf(salt))},
      {"passwordHash", hexLower(bytesOf(keys->hash))},
      {"maskedSeed", hexLower(bytesOf(masked(seed, keys->pad)))},
  };
  return atomicWritePrivateFile(path, json::encode(record) + "\n");
}

Result<WalletSeed> readWalletKeys(const std::filesystem::path& path, std::string_view password) {
  const Result<std::string> text = readWholeFile(path);
  if (!text) return Error{"wallet file not found"};
  boost::system::error_code parseError;
  const boost::json::value record = boost::json::parse(*text, parseError);
  const Error damaged{"wallet file is damaged"};
  if (parseError || !record.is_object()) return damaged;
  const boost::json::object& fields = record.as_object();
  std::array<unsigned char, saltLength> salt{};
  std::array<unsigned char, hashLength> storedHash{};
  WalletSeed maskedSeed{};
  if (!hexBytes(fields.if_contains("salt"), salt.data(), salt.size()) ||
      !hexBytes(fields.if_contains("passwordHash"), storedHash.data(), storedHash.size()) ||
      !hexBytes(fields.if_contains("maskedSeed"), maskedSeed.data(), maskedSeed.size())) {
    return damaged;
  }
  const Result<PasswordKeys> keys = derive(password, bytesOf(salt));
  if (!keys) return keys.error();
  if (CRYPTO_memcmp(keys->hash.data(), storedHash.data(), storedHash.size()) != 0) return Error{"invalid password"};
  return masked(maskedSeed, keys->pad);
}

}  // namespace lanvex::sim
