// The wallet's transfers as a CSV file for a spreadsheet, such as a miner's record of reward
// income.
#pragma once

#include <string>
#include <vector>

#include "wallet/transfer_history.h"

namespace lanvex {

// A header row and one row per entry, lines ending in CR LF: time (UTC, RFC 3339), kind, amount
// and fee in coin units with all `decimalPlaces`, height, txHash, label. A cell that a
// spreadsheet would read as a formula (one that begins with "=", "+", "-", "@", a tab or a
// carriage return) begins with "'" instead, and a cell holding a comma, a quote or a line break is
// quoted.
std::string transfersCsv(const std::vector<TransferEntry>& entries, int decimalPlaces);

}  // namespace lanvex
