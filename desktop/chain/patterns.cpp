#include "chain/patterns.h"

namespace lanvex {

const RE2& tickerPattern() {
  static const RE2 pattern("^[A-Z][A-Z0-9]{1,11}$", RE2::Quiet);
  return pattern;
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

}  // namespace lanvex
