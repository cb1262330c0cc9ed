/*
 * Turns a built transaction into hexadecimal text and back, so that it can leave the wallet and
 * return later. The text is a JSON record holding the transaction, its key and a tag, and the tag
 * is a hash over the seed and the other two. Reading undoes the layers in order: hexadecimal,
 * outer JSON, tag, then the transaction itself, which is parsed only once the tag matches.
 */
#include "engine/transaction_metadata.h"

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <openssl/crypto.h>

#include "util/json_write.h"
#include "util/text.h"

namespace lanvex::sim {
namespace {

// Writer and reader must both pass the transaction as the same text, byte for byte, because a
// change in spacing or field order alters the tag.
std::string tagOf(const WalletSeed& seed, std::string_view transaction, std::string_view key) {
  const auto digest = sha256("lanvex-sim-metadata:" + std::string(reinterpret_cast<const char*>(seed.data()), seed.size()) +
                             ":" + std::string(key) + ":" + std::string(transaction));
  return hexLower(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

}  // namespace

std::string transactionBlob(const ChainTransaction& transaction) {
  return hexLower(json::encode(transactionJson(transaction)));
}

std::string transactionMetadata(const WalletSeed& seed, const BuiltTransaction& built) {
  const std::string transaction = json::encode(transactionJson(built.transaction));
  // The transaction is stored as a JSON string, not as a nested object, so the reader can hash the
  // exact text that was tagged without encoding it again.
  const boost::json::object record{
      {"transaction", transaction}, {"tx_key", built.txKey}, {"tag", tagOf(seed, transaction, built.txKey)}};
  return hexLower(json::encode(record));
}

Result<BuiltTransaction> transactionFromMetadata(const WalletSeed& seed, std::string_view hex) {
  std::string bytes;
  // An odd length is refused first, which keeps `hex[at + 1]` below in range. Empty text passes
  // here and fails later as JSON.
  if (hex.size() % 2 != 0) return Error{"Failed to parse hex."};
  bytes.reserve(hex.size() / 2);
  for (std::size_t at = 0; at < hex.size(); at += 2) {
    const auto digit = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    const int high = digit(hex[at]);
    const int low = digit(hex[at + 1]);
    if (high < 0 || low < 0) return Error{"Failed to parse hex."};
    // Two digits make one byte: "7b" gives 7 * 16 + 11 = 123, the opening brace of a record.
    bytes.push_back(static_cast<char>(high * 16 + low));
  }
  const Error foreign{"Failed to parse tx metadata."};
  boost::system::error_code error;
  const boost::json::value record = boost::json::parse(bytes, error);
  const boost::json::object* fields = error ? nullptr : record.if_object();
  if (fields == nullptr) return foreign;
  const boost::json::value* transaction = fields->if_contains("transaction");
  const boost::json::value* key = fields->if_contains("tx_key");
  const boost::json::value* tag = fields->if_contains("tag");
  if (transaction == nullptr || !transaction->is_string() || key == nullptr || !key->is_string() || tag == nullptr ||
      !tag->is_string()) {
    return foreign;
  }
  const std::string expected = tagOf(seed, transaction->as_string(), key->as_string());
  // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both
  // sides. Its running time does not depend on where they differ.
  if (tag->as_string().size() != expected.size() ||
      CRYPTO_memcmp(tag->as_string().data(), expected.data(), expected.size()) != 0) {
    return foreign;
  }
  const boost::json::value parsed = boost::json::parse(transaction->as_string(), error);
  if (error) return foreign;
  Result<ChainTransaction> read = transactionFromJson(parsed);
  if (!read) return foreign;
  return BuiltTransaction{std::move(*read), std::string(key->as_string())};
}

}  // namespace lanvex::sim
