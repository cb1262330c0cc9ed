#include "catalog/catalog_patterns.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <re2/re2.h>

#include "chain/patterns.h"
#include "util/text.h"

namespace lanvex {
namespace {

// The sample, every prefix of it, and every text one edit away: each byte value put in each place,
// into each gap and after the end, and each byte taken out. For patterns made of character classes
// and lengths these cross every boundary of a class and of a length.
std::vector<std::string> textsAround(const std::string& sample) {
  std::vector<std::string> texts{sample};
  for (std::size_t at = 0; at <= sample.size(); ++at) {
    texts.push_back(sample.substr(0, at));
    if (at < sample.size()) texts.push_back(std::string(sample).erase(at, 1));
    for (int byte = 0; byte < 256; ++byte) {
      const char c = static_cast<char>(byte);
      texts.push_back(std::string(sample).insert(at, 1, c));
      if (at < sample.size()) {
        std::string replaced = sample;
        replaced[at] = c;
        texts.push_back(replaced);
      }
    }
  }
  return texts;
}

TEST(CatalogPatterns, AnswerAsTheirRegularExpressions) {
  const struct {
    const char* name;
    bool (*check)(std::string_view);
    const RE2& pattern;
    std::vector<std::string> samples;
  } rules[] = {
      {"chain id", isChainId, chainIdPattern(), {"0123456789abcdef"}},
      {"colour", isColor, colorPattern(), {"#3a7BD5", "#09afAF"}},
      {"SHA-256", isSha256Text, sha256Pattern(), {"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"}},
      {"platform key",
       isPlatformKey,
       platformKeyPattern(),
       {"darwin-amd64", "darwin-arm64", "windows-amd64", "windows-arm64", "linux-amd64", "linux-arm64"}},
  };
  for (const auto& rule : rules) {
    SCOPED_TRACE(rule.name);
    for (const auto& sample : rule.samples) {
      for (const auto& text : textsAround(sample)) {
        ASSERT_EQ(rule.check(text), RE2::PartialMatch(text, rule.pattern)) << quoted(text);
      }
    }
  }
}

}  // namespace
}  // namespace lanvex
