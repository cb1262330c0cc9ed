// Amounts of a chain's coin as the user types them and as the launcher writes them, beside the
// engine's atomic units.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lanvex {

// The amount `text` names in atomic units: decimal digits with at most one point and at most
// `decimalPlaces` digits after it ("1.25", "1.", ".5"), no sign, exponent, space or separator,
// more than zero and within 64 bits; nothing otherwise.
std::optional<std::uint64_t> readCoinAmount(std::string_view text, int decimalPlaces);

// The atomic amount in coin units with all `decimalPlaces` digits: 1250000000000 with 12 places
// is "1.250000000000".
std::string coinText(std::uint64_t atomicUnits, int decimalPlaces);

// The same amount exactly, without the zeros that end its decimals (nor a point left bare):
// 1250000000000 with 12 places is "1.25", 2000000000000 is "2".
std::string exactCoinText(std::uint64_t atomicUnits, int decimalPlaces);

}  // namespace lanvex
