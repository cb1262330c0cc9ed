#include "wallet/qr_code.h"

#include <qrencode.h>

#include <cstddef>
#include <limits>
#include <memory>

namespace lanvex {

namespace {

struct SymbolRelease {
  void operator()(QRcode* symbol) const { QRcode_free(symbol); }
};
using Symbol = std::unique_ptr<QRcode, SymbolRelease>;

}  // namespace

Result<std::vector<std::string>> qrCodeRows(std::string_view text) {
  const Error failure{"the QR code could not be made"};
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return failure;
  }
  // Version 0 lets the library choose the smallest version that holds the text.
  const Symbol symbol(QRcode_encodeData(static_cast<int>(text.size()),
                                        reinterpret_cast<const unsigned char*>(text.data()),
                                        0, QR_ECLEVEL_M));
  if (!symbol) {
    return failure;
  }
  const auto width = static_cast<std::size_t>(symbol->width);
  std::vector<std::string> rows(width, std::string(width, '0'));
  // Each module is a byte whose lowest bit says dark; the others describe the module's role.
  for (std::size_t row = 0; row < width; ++row) {
    for (std::size_t column = 0; column < width; ++column) {
      if (symbol->data[row * width + column] & 1) {
        rows[row][column] = '1';
      }
    }
  }
  return rows;
}

}  // namespace lanvex
