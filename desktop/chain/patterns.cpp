/*
 * Checks short texts against fixed shapes, the ticker through a character table and the rest
 * through RE2 objects kept as function-local statics, whose first use may come from several
 * threads at once.
 */
#include "chain/patterns.h"

#include "util/character_class.h"

namespace lanvex {

namespace {

constexpr bool isUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }

constexpr CharacterClass upperLettersAndDigits([](char c) { return isUpperLetter(c) || (c >= '0' && c <= '9'); });

}  // namespace

bool isTicker(std::string_view text) {
  // The size test comes first, so front() never meets an empty text: "X1" passes, "1X" fails.
  return text.size() >= 2 && text.size() <= 12 && isUpperLetter(text.front()) && upperLettersAndDigits.containsAll(text.substr(1));
}

const RE2& executableBaseNamePattern() {
  static const RE2 pattern("^[A-Za-z0-9][A-Za-z0-9._-]{0,63}$", RE2::Quiet);
  return pattern;
}

const RE2& dnsNamePattern() {
  static const RE2 pattern(R"((?i)^[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?(?:\.[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?)+$)",
                           RE2::Quiet);
  return pattern;
}

const RE2& chainIdPattern() {
  static const RE2 pattern("^[0-9a-f]{16}$", RE2::Quiet);
  return pattern;
}

const RE2& sha256Pattern() {
  static const RE2 pattern("^[0-9a-f]{64}$", RE2::Quiet);
  return pattern;
}

const RE2& colorPattern() {
  static const RE2 pattern("^#[0-9a-fA-F]{6}$", RE2::Quiet);
  return pattern;
}

const RE2& packageFileNamePattern() {
  static const RE2 pattern("^[A-Za-z0-9][A-Za-z0-9._-]{0,127}$", RE2::Quiet);
  return pattern;
}

const RE2& platformKeyPattern() {
  static const RE2 pattern("^(darwin|windows|linux)-(amd64|arm64)$", RE2::Quiet);
  return pattern;
}

}  // namespace lanvex
