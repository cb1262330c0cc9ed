#include "chain/wallet_rules.h"

#include "util/text.h"

namespace lanvex {

namespace {

constexpr std::size_t shortestPassword = 10;
constexpr std::size_t longestPassword = 256;
constexpr int seedWordCount = 25;

}  // namespace

bool passwordAcceptable(std::string_view password) {
  return password.size() >= shortestPassword && password.size() <= longestPassword;
}

std::optional<std::string> normalizeSeedWords(std::string_view seed) {
  std::string words;
  int count = 0;
  bool insideWord = false;
  while (!seed.empty()) {
    const DecodedCharacter decoded = decodeUtf8(seed);
    if (isUnicodeSpace(decoded.character)) {
      insideWord = false;
    } else {
      if (!insideWord) {
        if (count > 0) words += ' ';
        ++count;
        insideWord = true;
      }
      // The bytes go on as typed, invalid ones included; the engine judges the words.
      words.append(seed.substr(0, decoded.width));
    }
    seed.remove_prefix(decoded.width);
  }
  if (count != seedWordCount) return std::nullopt;
  return words;
}

}  // namespace lanvex
