// The QR code of a text (a wallet address) as rows of modules, for the page to draw.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace lanvex {

// Encodes the text's bytes as they are (byte mode) at error correction level M, in the smallest
// symbol version that holds them. Answers the symbol's rows from the top, each a string of '0'
// (light) and '1' (dark) as long as there are rows, without the quiet zone around the symbol.
// Fails with "the QR code could not be made" when no symbol holds the text (an empty one included).
Result<std::vector<std::string>> qrCodeRows(std::string_view text);

}  // namespace lanvex
