#include "wallet/coin_amount.h"

#include <limits>

namespace lanvex {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// value × 10 + digit, unless that leaves 64 bits.
bool appendDigit(std::uint64_t& value, char digit) {
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  const auto d = static_cast<std::uint64_t>(digit - '0');
  if (value > (max - d) / 10) return false;
  value = value * 10 + d;
  return true;
}

}  // namespace

std::optional<std::uint64_t> readCoinAmount(std::string_view text, int decimalPlaces) {
  if (decimalPlaces < 0) return std::nullopt;
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  if (whole.empty() && fraction.empty()) return std::nullopt;
  if (fraction.size() > static_cast<std::size_t>(decimalPlaces)) return std::nullopt;
  std::uint64_t atomic = 0;
  for (const char c : whole) {
    if (!isDigit(c) || !appendDigit(atomic, c)) return std::nullopt;
  }
  for (const char c : fraction) {
    if (!isDigit(c) || !appendDigit(atomic, c)) return std::nullopt;
  }
  for (std::size_t i = fraction.size(); i < static_cast<std::size_t>(decimalPlaces); ++i) {
    if (!appendDigit(atomic, '0')) return std::nullopt;
  }
  if (atomic == 0) return std::nullopt;
  return atomic;
}

std::string coinText(std::uint64_t atomicUnits, int decimalPlaces) {
  std::string digits = std::to_string(atomicUnits);
  if (decimalPlaces <= 0) return digits;
  const auto places = static_cast<std::size_t>(decimalPlaces);
  if (digits.size() <= places) digits.insert(0, places + 1 - digits.size(), '0');
  digits.insert(digits.size() - places, 1, '.');
  return digits;
}

std::string exactCoinText(std::uint64_t atomicUnits, int decimalPlaces) {
  std::string text = coinText(atomicUnits, decimalPlaces);
  if (text.find('.') == std::string::npos) return text;
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

}  // namespace lanvex
