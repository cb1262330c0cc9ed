/*
 * Compares complete CSV output for single entries: one row with 12 decimal places, then a table
 * pairing labels with the cells they must become.
 */
#include "wallet/transfers_csv.h"

#include <gtest/gtest.h>

namespace lanvex {
namespace {

TEST(TransfersCsv, WritesCoinUnitsAndUtcTimes) {
  TransferEntry mined;
  mined.kind = std::string("mined");
  // With 12 places this reads 2.000000000000, and the unset fee still shows all its zeros.
  mined.amount = 2'000'000'000'000;
  mined.height = 1200;
  mined.time = 1798000000;
  mined.txHash = "ab12";
  mined.label = "Primary account";
  EXPECT_EQ(transfersCsv({mined}, 12),
            "time,kind,amount,fee,height,txHash,label\r\n"
            "2026-12-23T04:26:40Z,mined,2.000000000000,0.000000000000,1200,ab12,Primary account\r\n");
}

TEST(TransfersCsv, KeepsLabelsFromBeingReadAsFormulasOrSplittingCells) {
  struct Case {
    std::string label;
    std::string cell;
  };
  // A leading carriage return needs both apostrophe and quotes, a leading tab only the apostrophe,
  // and an inner "=" neither.
  const Case cases[] = {
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"+1", "'+1"},
      {"-1", "'-1"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "'\tx"},
      {"\rx", "\"'\rx\""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"shop = 1", "shop = 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TransferEntry entry;
    entry.kind = std::string("received");
    entry.label = c.label;
    const std::string csv = transfersCsv({entry}, 0);
    // The first CR LF ends the header, so everything after it is the entry's row.
    const std::string row = csv.substr(csv.find("\r\n") + 2);
    EXPECT_EQ(row, "1970-01-01T00:00:00Z,received,0,0,0,," + c.cell + "\r\n");
  }
}

}  // namespace
}  // namespace lanvex
