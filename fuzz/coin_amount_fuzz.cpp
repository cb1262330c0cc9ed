// Feeds arbitrary text to the reader of typed amounts, which decides how much a payment sends, and
// checks that what it accepts is plain decimal text that reads back to the same atomic amount.
#include <cstdint>
#include <string_view>

#include "wallet/coin_amount.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the chain's decimal places, as a manifest allows them: 0 to 18.
  const int places = data[0] % 19;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto amount = lanvex::readCoinAmount(text, places);
  if (!amount) return 0;
  if (*amount == 0) __builtin_trap();
  if (text.find_first_not_of("0123456789.") != std::string_view::npos) __builtin_trap();
  const std::size_t point = text.find('.');
  if (point != std::string_view::npos && text.find('.', point + 1) != std::string_view::npos) __builtin_trap();
  // Written out in full and read again, the amount is the same.
  if (lanvex::readCoinAmount(lanvex::coinText(*amount, places), places) != amount) __builtin_trap();
  return 0;
}
