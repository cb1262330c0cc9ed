#include "catalog/catalog_patterns.h"

#include <algorithm>

#include "util/text.h"

namespace lanvex {

namespace {

bool isLowerHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool isUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool isUpperLetterOrDigit(char c) { return isUpperLetter(c) || (c >= '0' && c <= '9'); }

template <class CharacterClass>
bool consistsOf(std::string_view text, CharacterClass inClass) {
  return std::all_of(text.begin(), text.end(), inClass);
}

bool isOneOf(std::string_view text, std::initializer_list<std::string_view> choices) {
  return std::find(choices.begin(), choices.end(), text) != choices.end();
}

}  // namespace

bool isChainId(std::string_view text) { return text.size() == 16 && consistsOf(text, isLowerHexDigit); }

bool isTicker(std::string_view text) {
  return text.size() >= 2 && text.size() <= 12 && isUpperLetter(text.front()) && consistsOf(text.substr(1), isUpperLetterOrDigit);
}

bool isColor(std::string_view text) {
  return text.size() == 7 && text.front() == '#' &&
         consistsOf(text.substr(1), [](char c) { return hexDigitValue(c) >= 0; });
}

bool isSha256Text(std::string_view text) { return text.size() == 64 && consistsOf(text, isLowerHexDigit); }

bool isPlatformKey(std::string_view text) {
  const std::size_t dash = text.find('-');
  return dash != std::string_view::npos && isOneOf(text.substr(0, dash), {"darwin", "windows", "linux"}) &&
         isOneOf(text.substr(dash + 1), {"amd64", "arm64"});
}

}  // namespace lanvex
