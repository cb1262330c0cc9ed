#include "wallet/wallet_rules.h"

#include "util/text.h"

namespace lanvex {

namespace {

constexpr std::size_t shortestPassword = 10;
constexpr std::size_t longestPassword = 256;
constexpr int seedWordCount = 25;
constexpr std::size_t longestLabel = 40;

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

bool labelAcceptable(std::string_view label) {
  std::size_t characters = 0;
  while (!label.empty()) {
    const DecodedCharacter decoded = decodeUtf8(label);
    // A bad byte decodes as the replacement character with a width of one; a real one is wider.
    if (decoded.character == replacementCharacter && decoded.width == 1) return false;
    if (decoded.character < 0x20 || (decoded.character >= 0x7F && decoded.character <= 0x9F)) return false;
    if (++characters > longestLabel) return false;
    label.remove_prefix(decoded.width);
  }
  return true;
}

}  // namespace lanvex
