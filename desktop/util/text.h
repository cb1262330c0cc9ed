// Text helpers that reproduce the exact rules the launcher's messages and checks rely on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lanvex {

inline constexpr char32_t replacementCharacter = 0xFFFD;

// Decodes one UTF-8 character at the start of `text`. An invalid, overlong, surrogate or
// truncated sequence decodes as U+FFFD with a width of one byte, so each bad byte counts once.
struct DecodedCharacter {
  char32_t character;
  std::size_t width;
};
DecodedCharacter decodeUtf8(std::string_view text);

// Appends the UTF-8 form of `character` to `out`.
void appendUtf8(std::string& out, char32_t character);

// Returns `text` with every invalid byte replaced by U+FFFD.
std::string validUtf8(std::string_view text);

// The UTF-16 units that the UTF-8 `text` takes: a character beyond the basic plane (four bytes)
// counts two, a surrogate pair.
std::size_t utf16Length(std::string_view text);

// The longest beginning of the UTF-8 `text` of at most `units` UTF-16 units that ends between
// characters.
std::string_view utf16Prefix(std::string_view text, std::size_t units);

// `text` whole when it takes at most `units` UTF-16 units, else its longest beginning that leaves
// room for "…" after it, cut between characters, and "…"; an empty text when not even "…" fits.
std::string utf16Shortened(std::string_view text, std::size_t units);

// True for the Unicode white space set: U+0009–U+000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000–U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool isUnicodeSpace(char32_t character);

// Removes Unicode white space from both ends.
std::string_view trimSpace(std::string_view text);

std::string asciiLower(std::string_view text);
std::string asciiUpper(std::string_view text);
bool asciiEqualFold(std::string_view a, std::string_view b);

// Double-quoted text with backslash escapes: \" \\ \a \b \f \n \r \t \v, other control bytes,
// DEL and invalid UTF-8 bytes as \xNN, non-printable characters as \uNNNN or \UNNNNNNNN.
std::string quoted(std::string_view text);

// The value of one hexadecimal digit (either case), or -1 for any other character.
int hexDigitValue(char c);

// Lower-case hexadecimal digits, high nibble first.
std::string hexLower(std::string_view bytes);

// Reads `text` as an unsigned decimal of digits only; false for anything else or overflow.
bool parseDecimal(std::string_view text, std::uint64_t& value);

}  // namespace lanvex
