// Feeds arbitrary bytes to the rule for address labels, which the wallet engine stores and the page
// and the CSV export show, and checks what it accepts against a count made byte by byte.
#include <cstdint>
#include <string_view>

#include "util/text.h"
#include "wallet/wallet_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view label(reinterpret_cast<const char*>(data), size);
  if (!lanvex::labelAcceptable(label)) return 0;
  if (lanvex::validUtf8(label) != label) __builtin_trap();
  std::size_t characters = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t byte = data[i];
    if ((byte & 0xC0) != 0x80) ++characters;  // every byte that starts a character
    if (byte < 0x20 || byte == 0x7F) __builtin_trap();
    // U+0080 to U+009F are C2 80 to C2 9F.
    if (byte == 0xC2 && i + 1 < size && data[i + 1] <= 0x9F) __builtin_trap();
  }
  if (characters > 40) __builtin_trap();
  return 0;
}
