#include "util/text.h"

namespace lanvex {

DecodedCharacter decodeUtf8(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const DecodedCharacter bad{replacementCharacter, 1};
  if (text.empty()) return {replacementCharacter, 0};
  const unsigned char first = byte(0);
  if (first < 0x80) return {first, 1};
  std::size_t width;
  char32_t character;
  char32_t minimum;
  if ((first & 0xE0) == 0xC0) {
    width = 2, character = first & 0x1F, minimum = 0x80;
  } else if ((first & 0xF0) == 0xE0) {
    width = 3, character = first & 0x0F, minimum = 0x800;
  } else if ((first & 0xF8) == 0xF0) {
    width = 4, character = first & 0x07, minimum = 0x10000;
  } else {
    return bad;
  }
  if (text.size() < width) return bad;
  for (std::size_t i = 1; i < width; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return bad;
    character = (character << 6) | (byte(i) & 0x3F);
  }
  if (character < minimum || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF)) return bad;
  return {character, width};
}

namespace {

// UTF-16 units of a UTF-8 byte: a lead byte of four counts two (a surrogate pair), continuation
// bytes none.
std::size_t utf16Units(unsigned char byte) {
  if ((byte & 0xC0) == 0x80) return 0;
  return byte >= 0xF0 ? 2 : 1;
}

}  // namespace

std::size_t utf16Length(std::string_view text) {
  std::size_t units = 0;
  for (const char c : text) units += utf16Units(static_cast<unsigned char>(c));
  return units;
}

std::string_view utf16Prefix(std::string_view text, std::size_t units) {
  std::size_t used = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const std::size_t next = utf16Units(static_cast<unsigned char>(text[at]));
    if (next != 0 && used + next > units) return text.substr(0, at);
    used += next;
  }
  return text;
}

std::string utf16Shortened(std::string_view text, std::size_t units) {
  if (utf16Length(text) <= units) return std::string(text);
  if (units == 0) return {};
  return std::string(utf16Prefix(text, units - 1)) + "\u2026";
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

namespace {

// How many bytes at the start of `text` are valid UTF-8.
std::size_t validUtf8Prefix(std::string_view text) {
  std::size_t valid = 0;
  while (valid < text.size()) {
    if (static_cast<unsigned char>(text[valid]) < 0x80) {
      ++valid;
      continue;
    }
    const auto [character, width] = decodeUtf8(text.substr(valid));
    if (character == replacementCharacter && width == 1) break;
    valid += width;
  }
  return valid;
}

}  // namespace

std::string validUtf8(std::string_view text) {
  // Texts are nearly always valid already: copy the valid part whole, then repair the rest.
  const std::size_t valid = validUtf8Prefix(text);
  std::string out(text.substr(0, valid));
  text.remove_prefix(valid);
  while (!text.empty()) {
    const auto [character, width] = decodeUtf8(text);
    if (character == replacementCharacter && width == 1) {
      appendUtf8(out, replacementCharacter);
    } else {
      out.append(text.substr(0, width));
    }
    text.remove_prefix(width);
  }
  return out;
}

bool isUnicodeSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trimSpace(std::string_view text) {
  while (!text.empty()) {
    const auto decoded = decodeUtf8(text);
    if (!isUnicodeSpace(decoded.character)) break;
    text.remove_prefix(decoded.width);
  }
  while (!text.empty()) {
    // Step back to the start of the last character: at most four bytes, skipping continuations.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    auto decoded = decodeUtf8(text.substr(start));
    if (start + decoded.width != text.size()) decoded = {replacementCharacter, 1};
    if (!isUnicodeSpace(decoded.character)) break;
    text.remove_suffix(decoded.width);
  }
  return text;
}

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string asciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool asciiEqualFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && asciiLower(a) == asciiLower(b);
}

namespace {

// Characters that are not printable although they are valid: separators other than the
// ASCII space, and format and private-use characters.
bool isPrintable(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0xA0)) return false;
  if (isUnicodeSpace(c) || c == 0x00AD || c == 0x034F) return false;
  if ((c >= 0x0600 && c <= 0x0605) || c == 0x061C || c == 0x06DD || c == 0x070F || c == 0x180E) return false;
  if ((c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F)) return false;
  if (c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) || c == 0xFFFE || c == 0xFFFF) return false;
  if (c >= 0xE000 && c <= 0xF8FF) return false;
  if (c >= 0xE0000) return false;
  return true;
}

const char hexDigits[] = "0123456789abcdef";

}  // namespace

std::string quoted(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    const auto [c, width] = decodeUtf8(text);
    const unsigned char first = static_cast<unsigned char>(text[0]);
    if (c == replacementCharacter && width == 1) {
      out += "\\x";
      out += hexDigits[first >> 4];
      out += hexDigits[first & 0xF];
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == 0x20 || isPrintable(c)) {
      out.append(text.substr(0, width));
    } else {
      switch (c) {
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default:
          if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += hexDigits[c >> 4];
            out += hexDigits[c & 0xF];
          } else {
            const int digits = c < 0x10000 ? 4 : 8;
            out += c < 0x10000 ? "\\u" : "\\U";
            for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += hexDigits[(c >> shift) & 0xF];
          }
      }
    }
    text.remove_prefix(width);
  }
  out += '"';
  return out;
}

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string hexLower(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    out += hexDigits[b >> 4];
    out += hexDigits[b & 0xF];
  }
  return out;
}

bool parseDecimal(std::string_view text, std::uint64_t& value) {
  if (text.empty()) return false;
  std::uint64_t result = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (result > (UINT64_MAX - digit) / 10) return false;
    result = result * 10 + digit;
  }
  value = result;
  return true;
}

}  // namespace lanvex
