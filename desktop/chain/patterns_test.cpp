/*
 * Checks the text rules with tables of accepted and refused texts, concentrating on length limits,
 * first and last characters, and bytes outside the allowed sets. The RE2 tables go through one
 * helper that first makes sure the pattern compiled; the ticker, being a plain function, has its
 * own loop. A separate test tries line breaks against two of the patterns.
 */
#include "chain/patterns.h"

#include <string>

#include <gtest/gtest.h>

namespace lanvex {
namespace {

struct Case {
  // An owning string keeps its own length, so a case can hold a zero byte in the middle.
  std::string text;
  bool matches;
};

void expectMatches(const RE2& pattern, const std::vector<Case>& cases) {
  // A failed ASSERT leaves only this helper, which is enough to skip the table: a pattern that did
  // not compile would match nothing and make the refused cases pass for the wrong reason.
  ASSERT_TRUE(pattern.ok()) << pattern.error();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RE2::PartialMatch(c.text, pattern), c.matches);
  }
}

// Go's $ without the m flag matches only at the end of the text; a final line break, or one in
// the middle, must not let a text through.
TEST(Patterns, AnchorsHoldAgainstLineBreaks) {
  // Without its line break, "AB" fits the executable pattern but has no dot for the DNS one. The
  // "AB.example" texts would fit both, so there the line break alone causes the refusal.
  for (const RE2* pattern : {&executableBaseNamePattern(), &dnsNamePattern()}) {
    SCOPED_TRACE(pattern->pattern());
    EXPECT_FALSE(RE2::PartialMatch("AB\n", *pattern));
    EXPECT_FALSE(RE2::PartialMatch("\nAB", *pattern));
    EXPECT_FALSE(RE2::PartialMatch("AB.example\n", *pattern));
    EXPECT_FALSE(RE2::PartialMatch("AB.example\nCD.example", *pattern));
    EXPECT_FALSE(RE2::PartialMatch("\nAB.example", *pattern));
  }
}

TEST(Patterns, Ticker) {
  // The second and third rows sit on either side of the limit, with 12 and 13 characters. The
  // zero-byte row passes its length of 4 explicitly, since a plain literal would stop at "AB" and
  // be accepted.
  const Case cases[] = {
      {"AB", true},
      {"A1B2C3D4E5F6", true},
      {"A1B2C3D4E5F6G", false},
      {"A", false},
      {"1ABC", false},
      {"abc", false},
      {"AbC", false},
      {"AB-C", false},
      {"", false},
      {std::string("AB\0C", 4), false},
      {"AB\n", false},
      {"\nAB", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(isTicker(c.text), c.matches);
  }
}

TEST(Patterns, ExecutableBaseName) {
  // One leading character plus 63 more makes 64 the longest accepted name. The row with \xC3\xA9
  // is a letter in UTF-8 but lies outside the ASCII ranges, so it is refused.
  expectMatches(executableBaseNamePattern(), {
                                                 {"node-d_1.2", true},
                                                 {"n", true},
                                                 {"9node", true},
                                                 {std::string(64, 'a'), true},
                                                 {std::string(65, 'a'), false},
                                                 {"-node", false},
                                                 {".node", false},
                                                 {"_node", false},
                                                 {"no de", false},
                                                 {"bin/node", false},
                                                 {"bin\\node", false},
                                                 {"n\xC3\xA9", false},
                                                 {"", false},
                                             });
}

TEST(Patterns, DnsName) {
  const std::string label63(63, 'a');
  expectMatches(dnsNamePattern(), {
                                      {"seed.example.org", true},
                                      {"SEED.Example.ORG", true},
                                      {"a.b", true},
                                      {"1.2.3", true},
                                      {"256.1.1.1", true},
                                      {"x-1.y--z.example", true},
                                      {label63 + ".example", true},
                                      {label63 + "a.example", false},
                                      {"localhost", false},
                                      {"example.org.", false},
                                      {".example.org", false},
                                      {"a..b", false},
                                      {"-a.example", false},
                                      {"a-.example", false},
                                      {"a.-example", false},
                                      {"a_b.example", false},
                                      {"a.b:80", false},
                                      {"", false},
                                      // Case folding follows Unicode as Go's does: the Kelvin sign
                                      // is a k and the long s an s.
                                      {"\xE2\x84\xAA.example", true},
                                      {"\xC5\xBF.example", true},
                                      {"\xC3\xA9.example", false},
                                  });
}

}  // namespace
}  // namespace lanvex
