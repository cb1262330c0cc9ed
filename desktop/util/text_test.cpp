#include "util/text.h"

#include <gtest/gtest.h>

namespace lanvex {
namespace {

TEST(Text, TrimSpaceRemovesTheUnicodeWhiteSpaceSet) {
  const std::pair<std::string, std::string> cases[] = {
      {" \t\n\v\f\r a b \r\n", "a b"},
      {"\xC2\x85x\xC2\xA0", "x"},                            // U+0085, U+00A0
      {"\xE1\x9A\x80x\xE2\x80\x8A", "x"},                    // U+1680, U+200A
      {"\xE2\x80\xA8\xE2\x80\xA9x\xE2\x80\xAF\xE2\x81\x9F", "x"},  // U+2028, U+2029, U+202F, U+205F
      {"\xE3\x80\x80x\xE3\x80\x80", "x"},                    // U+3000
      {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},  // U+200B is not white space
      {"\xFFx \xFF", "\xFFx \xFF"},                          // invalid bytes are not white space
      {"\xC2", "\xC2"},
      {"   ", ""},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(trimSpace(input), expected) << lanvex::quoted(input);
}

TEST(Text, DecodeUtf8CountsEachBadByteOnce) {
  const std::pair<std::string, std::vector<char32_t>> cases[] = {
      {"a\xC3\xA9", {'a', 0xE9}},
      {"\xF0\x9F\x98\x80", {0x1F600}},
      {"\xC0\xAF", {0xFFFD, 0xFFFD}},          // overlong
      {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},  // surrogate
      {"\xE2\x82", {0xFFFD, 0xFFFD}},          // truncated
      {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},  // above U+10FFFF
  };
  for (const auto& [input, expected] : cases) {
    std::vector<char32_t> decoded;
    for (std::string_view rest = input; !rest.empty();) {
      const auto [character, width] = decodeUtf8(rest);
      decoded.push_back(character);
      rest.remove_prefix(width);
    }
    EXPECT_EQ(decoded, expected) << lanvex::quoted(input);
  }
  EXPECT_EQ(validUtf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
}

TEST(Text, QuotedEscapesLikeGoQuote) {
  const std::pair<std::string, std::string> cases[] = {
      {"seed.example.org:18080", R"("seed.example.org:18080")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\x00\x1f\x7f", 3), R"("\x00\x1f\x7f")"},
      {"\xFF", R"("\xff")"},
      {"caf\xC3\xA9 \xE2\x82\xAC", "\"caf\xC3\xA9 \xE2\x82\xAC\""},
      {"\xC2\xA0\xE2\x80\x8B\xEF\xBB\xBF", R"("\u00a0\u200b\ufeff")"},
      {"\xC2\x85", R"("\u0085")"},
      {"\xF3\xA0\x80\x81", R"("\U000e0001")"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(lanvex::quoted(input), expected);
}

TEST(Text, Utf16ShorteningCutsBetweenCharactersAndMarksTheCut) {
  struct Case {
    std::string text;
    std::size_t units;
    std::string shortened;
  };
  const Case cases[] = {
      {"abc", 3, "abc"},
      {"abcd", 3, "ab…"},
      {"abcd", 1, "…"},
      {"abcd", 0, ""},
      {"ééé", 3, "ééé"},
      // A character beyond the basic plane takes two units and is never cut in half.
      {"a𝔸𝔸", 4, "a𝔸…"},
      {"a𝔸𝔸", 3, "a…"},
      {"a𝔸𝔸", 5, "a𝔸𝔸"},
      {"𝔸b", 2, "…"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf16Shortened(c.text, c.units), c.shortened) << c.text << " in " << c.units;
    EXPECT_LE(utf16Length(utf16Shortened(c.text, c.units)), c.units) << c.text;
  }
  EXPECT_EQ(utf16Length("a𝔸é"), 4u);
}

}  // namespace
}  // namespace lanvex
