/*
 * Checks the rules for passwords, recovery words and labels at their limits, mostly with tables of
 * inputs that sit just inside or just outside a bound. The functions under test are pure, so the
 * cases share no state and can run in any order. The seed tests build their input with one helper,
 * which varies the separator while the words stay the same.
 */
#include "wallet/wallet_rules.h"

#include <string>

#include <gtest/gtest.h>

namespace lanvex {
namespace {

// The separator goes only between words, so two words with a tab give "word0", a tab, "word1",
// with nothing at either end.
std::string words(int count, const std::string& separator) {
  std::string text;
  for (int index = 0; index < count; ++index) {
    if (index > 0) text += separator;
    text += "word" + std::to_string(index);
  }
  return text;
}

TEST(WalletRules, PasswordLengthCountsBytes) {
  struct Case {
    std::string password;
    bool acceptable;
  };
  const std::string threeByteCharacter = "\xe2\x82\xac";  // U+20AC
  const Case cases[] = {
      {std::string(9, 'a'), false},
      {std::string(10, 'a'), true},
      {std::string(256, 'a'), true},
      {std::string(257, 'a'), false},
      {"", false},
      // Four characters, twelve bytes.
      {threeByteCharacter + threeByteCharacter + threeByteCharacter + threeByteCharacter, true},
      // 86 characters, 258 bytes.
      {[&] {
         // 86 characters of 3 bytes make 258 bytes, just over the limit of 256; a count of
         // characters would wrongly let this pass.
         std::string text;
         for (int index = 0; index < 86; ++index) text += threeByteCharacter;
         return text;
       }(),
       false},
  };
  for (const auto& c : cases) {
    // Traces the length, which is what decides the case.
    SCOPED_TRACE(c.password.size());
    EXPECT_EQ(passwordAcceptable(c.password), c.acceptable);
  }
}

TEST(WalletRules, SeedWordsAreJoinedBySingleSpaces) {
  const std::string expected = words(25, " ");
  // A run of mixed white space counts as one gap, and white space at the ends adds no word, so
  // each input comes out as the same text.
  const std::string inputs[] = {
      expected,
      words(25, "   "),
      words(25, "\t"),
      words(25, " \r\n\t "),
      "  \n" + words(25, " ") + "\t\n ",
      // No-break space, ideographic space and line separator count as white space too.
      words(25, "\xc2\xa0"),
      words(25, "\xe3\x80\x80\xe2\x80\xa8"),
  };
  for (const auto& input : inputs) {
    SCOPED_TRACE(input);
    const auto normalized = normalizeSeedWords(input);
    ASSERT_TRUE(normalized.has_value());
    EXPECT_EQ(*normalized, expected);
  }
}

TEST(WalletRules, SeedNeedsExactlyTwentyFiveWords) {
  // The last input has 24 words and a trailing line break, which must not count as the start of a
  // 25th.
  const std::string inputs[] = {"", " \t\n", words(24, " "), words(26, " "), words(24, "\n") + "\n"};
  for (const auto& input : inputs) {
    SCOPED_TRACE(input);
    EXPECT_FALSE(normalizeSeedWords(input).has_value());
  }
}

TEST(WalletRules, SeedWordsKeepTheirBytes) {
  // Words are the engine's to judge: non-ASCII letters and even invalid bytes pass unchanged.
  const std::string odd = "caf\xc3\xa9\xff";
  // The odd word and 24 more make exactly 25, so the count passes and only the bytes are in
  // question.
  const auto normalized = normalizeSeedWords(odd + "\t" + words(24, "  "));
  ASSERT_TRUE(normalized.has_value());
  EXPECT_EQ(*normalized, odd + " " + words(24, " "));
}

TEST(WalletRules, LabelsAreShortTextWithoutControlCharacters) {
  struct Case {
    std::string label;
    bool acceptable;
  };
  // The text with the NUL is given its length, 8, because a string built from the bare literal
  // would end after "nul" and be acceptable. The last case ends in the middle of a two-byte
  // character, which decodes as a bad byte.
  const Case cases[] = {
      {"", true},
      {"Alice's shop", true},
      {std::string(40, 'x'), true},
      {std::string(41, 'x'), false},
      // Characters are counted, not bytes: 40 two-byte letters fit.
      {[] { std::string s; for (int i = 0; i < 40; ++i) s += "\xc3\xa9"; return s; }(), true},
      {"tab\there", false},
      {"line\nbreak", false},
      {std::string("nul\0byte", 8), false},
      {"del\x7f", false},
      {"c1\xc2\x85", false},  // U+0085, a control character of its own
      {"bad\xff", false},
      {"cut\xc3", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(labelAcceptable(c.label), c.acceptable);
  }
}

}  // namespace
}  // namespace lanvex
