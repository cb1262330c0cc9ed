#include "util/base64.h"

#include <array>
#include <cstdint>

namespace lanvex {

namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> decodingTable() {
  std::array<std::int8_t, 256> table{};
  for (auto& entry : table) entry = -1;
  for (std::size_t i = 0; i < alphabet.size(); ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}

constexpr auto sextetOf = decodingTable();

}  // namespace

std::optional<std::string> decodeBase64(std::string_view text) {
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t written = 0;
  std::uint32_t group = 0;
  int filled = 0;   // sextets in the current group
  int padding = 0;  // "=" seen; only more padding and line breaks may follow
  // Whole groups of four alphabet characters, the bulk of any text, go four at a time.
  std::size_t at = 0;
  for (; at + 4 <= text.size(); at += 4) {
    const auto sextet = [&text, at](std::size_t offset) { return sextetOf[static_cast<unsigned char>(text[at + offset])]; };
    const int a = sextet(0), b = sextet(1), c = sextet(2), d = sextet(3);
    if ((a | b | c | d) < 0) break;
    const std::uint32_t quad = static_cast<std::uint32_t>(a) << 18 | static_cast<std::uint32_t>(b) << 12 |
                               static_cast<std::uint32_t>(c) << 6 | static_cast<std::uint32_t>(d);
    out[written++] = static_cast<char>(quad >> 16);
    out[written++] = static_cast<char>(quad >> 8 & 0xFF);
    out[written++] = static_cast<char>(quad & 0xFF);
  }
  for (const char c : text.substr(at)) {
    const std::int8_t sextet = sextetOf[static_cast<unsigned char>(c)];
    if (sextet >= 0 && padding == 0) {
      group = group << 6 | static_cast<std::uint32_t>(sextet);
      if (++filled == 4) {
        out[written++] = static_cast<char>(group >> 16);
        out[written++] = static_cast<char>(group >> 8 & 0xFF);
        out[written++] = static_cast<char>(group & 0xFF);
        group = 0;
        filled = 0;
      }
      continue;
    }
    if (c == '\r' || c == '\n') continue;
    // Padding completes a group of two or three characters, and only up to four; nothing but
    // padding and line breaks may follow it.
    if (c != '=' || filled + padding < 2 || filled + padding >= 4) return std::nullopt;
    ++padding;
  }
  if (padding > 0) {
    if (filled + padding != 4) return std::nullopt;
    if (filled == 2) {
      out[written++] = static_cast<char>(group >> 4);
    } else {
      out[written++] = static_cast<char>(group >> 10);
      out[written++] = static_cast<char>(group >> 2 & 0xFF);
    }
  } else if (filled != 0) {
    return std::nullopt;
  }
  out.resize(written);
  return out;
}

std::string encodeBase64(std::string_view bytes) {
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  std::size_t at = 0;
  std::size_t i = 0;
  const auto byteAt = [&bytes](std::size_t index) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[index])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = byteAt(i) << 16 | byteAt(i + 1) << 8 | byteAt(i + 2);
    out[at++] = alphabet[group >> 18 & 0x3F];
    out[at++] = alphabet[group >> 12 & 0x3F];
    out[at++] = alphabet[group >> 6 & 0x3F];
    out[at++] = alphabet[group & 0x3F];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t group = byteAt(i) << 16;
    if (rest == 2) group |= byteAt(i + 1) << 8;
    out[at++] = alphabet[group >> 18 & 0x3F];
    out[at++] = alphabet[group >> 12 & 0x3F];
    if (rest == 2) out[at] = alphabet[group >> 6 & 0x3F];
  }
  return out;
}

}  // namespace lanvex
