#include "catalog/catalog_patterns.h"

#include <algorithm>

#include "util/character_class.h"

namespace lanvex {

namespace {

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

constexpr CharacterClass lowerHexDigits([](char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); });
constexpr CharacterClass hexDigits([](char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); });

bool isOneOf(std::string_view text, std::initializer_list<std::string_view> choices) {
  return std::find(choices.begin(), choices.end(), text) != choices.end();
}

}  // namespace

bool isChainId(std::string_view text) { return text.size() == 16 && lowerHexDigits.containsAll(text); }

bool isColor(std::string_view text) { return text.size() == 7 && text.front() == '#' && hexDigits.containsAll(text.substr(1)); }

bool isSha256Text(std::string_view text) { return text.size() == 64 && lowerHexDigits.containsAll(text); }

bool isPlatformKey(std::string_view text) {
  const std::size_t dash = text.find('-');
  return dash != std::string_view::npos && isOneOf(text.substr(0, dash), {"darwin", "windows", "linux"}) &&
         isOneOf(text.substr(dash + 1), {"amd64", "arm64"});
}

}  // namespace lanvex
