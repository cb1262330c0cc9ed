#include "wallet/qr_code.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace lanvex {
namespace {

using Rows = std::vector<std::string>;

bool dark(const Rows& rows, int row, int column) { return rows[row][column] == '1'; }

// A finder pattern whose top-left module is at (top, left): a dark 7x7 ring, a light ring, a dark
// 3x3 centre, and the light separator around it where it lies inside the symbol.
void expectFinderPattern(const Rows& rows, int top, int left) {
  const int width = static_cast<int>(rows.size());
  for (int row = top - 1; row <= top + 7; ++row) {
    for (int column = left - 1; column <= left + 7; ++column) {
      if (row < 0 || column < 0 || row >= width || column >= width) continue;
      const int ring = std::max(std::abs(row - top - 3), std::abs(column - left - 3));
      EXPECT_EQ(dark(rows, row, column), ring != 2 && ring != 4)
          << "finder at (" << top << ", " << left << "), module (" << row << ", " << column << ")";
    }
  }
}

// The 15 bits of format information, from their copy beside the top-left finder and from the one
// split between the other two, least significant bit first in the order the symbol lays them out.
struct FormatCopies {
  unsigned first = 0;
  unsigned second = 0;
};

FormatCopies readFormatInformation(const Rows& rows) {
  const int width = static_cast<int>(rows.size());
  FormatCopies copies;
  const auto put = [](unsigned& bits, int index, bool value) { bits |= static_cast<unsigned>(value) << index; };
  for (int i = 0; i <= 5; ++i) put(copies.first, i, dark(rows, i, 8));
  put(copies.first, 6, dark(rows, 7, 8));
  put(copies.first, 7, dark(rows, 8, 8));
  put(copies.first, 8, dark(rows, 8, 7));
  for (int i = 9; i < 15; ++i) put(copies.first, i, dark(rows, 8, 14 - i));
  for (int i = 0; i < 8; ++i) put(copies.second, i, dark(rows, 8, width - 1 - i));
  for (int i = 8; i < 15; ++i) put(copies.second, i, dark(rows, width - 15 + i, 8));
  return copies;
}

// What the format information says once unmasked: its level (two bits, M being 00) and mask, and
// whether its BCH check bits are right.
struct Format {
  unsigned level;
  bool checked;
};

Format decodeFormat(unsigned masked) {
  const unsigned bits = masked ^ 0x5412;
  const unsigned data = bits >> 10;
  unsigned remainder = data;
  for (int i = 0; i < 10; ++i) remainder = (remainder << 1) ^ ((remainder >> 9) * 0x537);
  return {data >> 3, ((data << 10) | remainder) == bits};
}

// The function patterns a reader looks for, placed as in an upright symbol of this many rows.
void expectReadableSymbol(const Rows& rows) {
  const int width = static_cast<int>(rows.size());
  for (const auto& row : rows) {
    ASSERT_EQ(static_cast<int>(row.size()), width);
    ASSERT_EQ(row.find_first_not_of("01"), std::string::npos) << row;
  }
  expectFinderPattern(rows, 0, 0);
  expectFinderPattern(rows, 0, width - 7);
  expectFinderPattern(rows, width - 7, 0);
  for (int i = 8; i < width - 8; ++i) {
    EXPECT_EQ(dark(rows, 6, i), i % 2 == 0) << "timing row, column " << i;
    EXPECT_EQ(dark(rows, i, 6), i % 2 == 0) << "timing column, row " << i;
  }
  EXPECT_TRUE(dark(rows, width - 8, 8)) << "the dark module";
  const FormatCopies copies = readFormatInformation(rows);
  EXPECT_EQ(copies.first, copies.second);
  const Format format = decodeFormat(copies.first);
  EXPECT_TRUE(format.checked);
  EXPECT_EQ(format.level, 0u) << "error correction level M";
}

// Base58 text as wallet addresses are written.
std::string addressLike(std::size_t length) {
  const std::string alphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += alphabet[(i * 7 + 4) % alphabet.size()];
  return text;
}

TEST(QrCode, TakesTheSmallestVersionThatHoldsTheBytesAtLevelM) {
  const struct {
    std::string text;
    int version;
  } cases[] = {
      {"4", 1},
      {addressLike(14), 1},
      {addressLike(15), 2},
      {addressLike(95), 6},   // a standard address
      {addressLike(106), 6},  // an integrated address, the most that version holds
      {addressLike(107), 7},
      // Digits and capitals would fit a smaller version in their own modes: every text is bytes.
      {std::string(20, '7'), 2},
      {"ABCDEFGHIJKLMNOPQRST", 2},
      {std::string("a\0b\xff", 4), 1},
      {std::string(2331, 'x'), 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("a text of " + std::to_string(c.text.size()) + " bytes");
    const auto rows = qrCodeRows(c.text);
    ASSERT_TRUE(rows) << rows.error().message;
    EXPECT_EQ(rows->size(), 17u + 4u * static_cast<unsigned>(c.version));
    expectReadableSymbol(*rows);
  }
}

TEST(QrCode, FailsForATextNoSymbolHolds) {
  for (const std::string& text : {std::string(), std::string(2332, 'x')}) {
    const auto rows = qrCodeRows(text);
    ASSERT_FALSE(rows) << "a text of " << text.size() << " bytes";
    EXPECT_EQ(rows.error().message, "the QR code could not be made");
  }
}

}  // namespace
}  // namespace lanvex
