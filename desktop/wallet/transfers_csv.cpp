/*
 * Builds the CSV text in a single string. Each entry becomes seven cells in the order of the
 * header, and every cell passes through the same escaping, so a label can neither split a row nor
 * start a formula.
 */
#include "wallet/transfers_csv.h"

#include <string_view>

#include "util/rfc3339.h"
#include "wallet/coin_amount.h"

namespace lanvex {

namespace {

void appendCell(std::string& out, std::string_view cell) {
  std::string text;
  // The apostrophe is added before the test for quoting, so it ends up inside the quotes: =A,B
  // becomes "'=A,B".
  if (!cell.empty() && std::string_view("=+-@\t\r").find(cell.front()) != std::string_view::npos) text = "'";
  text += cell;
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    out += text;
    return;
  }
  out += '"';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

std::string transfersCsv(const std::vector<TransferEntry>& entries, int decimalPlaces) {
  std::string out = "time,kind,amount,fee,height,txHash,label\r\n";
  // The 160 bytes per entry are only initial capacity; longer rows make the string grow.
  out.reserve(entries.size() * 160);
  for (const TransferEntry& entry : entries) {
    const std::string cells[] = {rfc3339Text(entry.time),
                                 entry.kind,
                                 coinText(entry.amount, decimalPlaces),
                                 coinText(entry.fee, decimalPlaces),
                                 std::to_string(entry.height),
                                 entry.txHash,
                                 entry.label};
    bool first = true;
    for (const std::string& cell : cells) {
      if (!first) out += ',';
      first = false;
      appendCell(out, cell);
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace lanvex
