// The real launcher against the simulated engines: receiving at new addresses, the rules a payment
// meets before the engine builds it, and the history's pages and export, through the dashboard API.
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include "e2e/chain_fixture.h"

namespace lanvex::e2e {
namespace {

using namespace std::chrono_literals;

// Some tests splice this into raw JSON text unescaped, so it must hold no quote, backslash or
// control character.
const std::string walletPassword = "correct horse battery staple";

std::string errorOf(const testing::HttpReply& reply) { return textMember(jsonBody(reply), "error"); }

// The amount travels as a JSON string and the priority as a number. Serializing escapes whatever a
// test passes, so malformed amounts still arrive as valid JSON.
std::string previewBody(const std::string& address, const std::string& amount, int priority = 2) {
  return boost::json::serialize(boost::json::object{{"address", address}, {"amount", amount}, {"priority", priority}});
}

class WalletRoutesTest : public ChainTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because the launcher is started on chain_.
    ChainTest::SetUp();
    launcher_ = LauncherRun::start(*chain_, chain_->root() / "launcher.log");
    ASSERT_TRUE(launcher_);
  }
  void releaseChain() override { launcher_.reset(); }

  // A failed ASSERT leaves just this helper, not the test that called it, so tests wrap the call
  // in ASSERT_NO_FATAL_FAILURE. Afterwards the wallet is open and address_ holds its primary
  // address.
  void createWallet() {
    const auto created = launcher_->post("/api/wallet/create", passwordBody(walletPassword));
    ASSERT_EQ(created.status, 200) << created.body;
    address_ = textMember(launcher_->status(), "address");
    ASSERT_FALSE(address_.empty());
  }

  std::unique_ptr<LauncherRun> launcher_;
  std::string address_;
};

// No wallet is created here, so each route must refuse before it looks at its input: "anything" is
// no address, yet the answer is 409 and not the 400 that a bad address gets once a wallet is open.
TEST_F(WalletRoutesTest, EveryWalletRouteWaitsForAnOpenWallet) {
  const struct {
    const char* method;
    const char* target;
    std::string body;
  } routes[] = {
      {"GET", "/api/wallet/addresses", ""},
      {"POST", "/api/wallet/addresses", R"({"label":"shop"})"},
      {"POST", "/api/wallet/transfer/preview", previewBody("anything", "1")},
      {"POST", "/api/wallet/transfer/confirm", R"({"draft":"00000000000000000000000000000000","password":")" + walletPassword + "\"}"},
      {"GET", "/api/wallet/transfers?page=1", ""},
      {"GET", "/api/wallet/transfers.csv", ""},
  };
  for (const auto& route : routes) {
    SCOPED_TRACE(route.target);
    const auto reply = dashboardRequest(launcher_->port(), launcher_->token(), route.method, route.target, route.body);
    EXPECT_EQ(reply.status, 409);
    // The text matters as well as the status, since confirming an unknown draft with an open
    // wallet is also a 409.
    EXPECT_EQ(errorOf(reply), "unlock the wallet first");
    // Behind the token like every chain route.
    EXPECT_EQ(dashboardRequest(launcher_->port(), "", route.method, route.target, route.body).status, 401);
  }
}

TEST_F(WalletRoutesTest, NewLabelledAddressesJoinTheListWithTheirQrCodes) {
  ASSERT_NO_FATAL_FAILURE(createWallet());
  const auto first = jsonBody(launcher_->get("/api/wallet/addresses"));
  ASSERT_EQ(first.at("addresses").as_array().size(), 1u) << boost::json::serialize(first);
  const auto& primary = first.at("addresses").as_array()[0].as_object();
  EXPECT_EQ(primary.at("index"), 0);
  EXPECT_EQ(textMember(primary, "address"), address_);
  const auto& rows = primary.at("qr").as_array();
  ASSERT_FALSE(rows.empty());
  // The code is square, one string per row and one character per module: as many characters in
  // each row as there are rows, all of them 0 or 1.
  for (const auto& row : rows) {
    EXPECT_EQ(row.as_string().size(), rows.size());
    EXPECT_EQ(std::string(row.as_string()).find_first_not_of("01"), std::string::npos);
  }

  const auto made = launcher_->post("/api/wallet/addresses", R"({"label":"Café – April"})");
  ASSERT_EQ(made.status, 200) << made.body;
  const auto entry = jsonBody(made);
  EXPECT_EQ(entry.at("index"), 1);
  EXPECT_EQ(textMember(entry, "label"), "Café – April");
  EXPECT_EQ(entry.at("used"), false);
  EXPECT_NE(textMember(entry, "address"), address_);
  // An empty label is allowed and still makes an address, which becomes the third entry in the
  // list below.
  ASSERT_EQ(launcher_->post("/api/wallet/addresses", R"({"label":""})").status, 200);

  for (const std::string label : {std::string(41, 'x'), std::string("line\\nbreak"), std::string("\\u0085")}) {
    SCOPED_TRACE(label);
    const auto refused = launcher_->post("/api/wallet/addresses", "{\"label\":\"" + label + "\"}");
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(errorOf(refused), "a label has at most 40 characters and no control characters");
  }
  // Taking the array by value keeps it alive after the temporary reply and its parsed body are
  // gone.
  const auto listed = jsonBody(launcher_->get("/api/wallet/addresses")).at("addresses").as_array();
  // The primary address, the labelled one and the unlabelled one; the three refused labels added
  // nothing.
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(textMember(listed[1].as_object(), "address"), textMember(entry, "address"));
  EXPECT_EQ(textMember(listed[1].as_object(), "label"), "Café – April");
}

TEST_F(WalletRoutesTest, APaymentMeetsTheAmountPriorityAndAddressRulesBeforeTheEngineBuildsIt) {
  ASSERT_NO_FATAL_FAILURE(createWallet());
  const std::string amountRule = "enter an amount like 1.25 (at most 12 decimal places)";
  // Here readable means that the amount passes the format rule, not that it can be paid. A bare
  // leading or trailing point passes; zero, exponents, signs and commas do not.
  const struct {
    std::string amount;
    bool readable;
  } amounts[] = {
      {"0", false}, {"0.0", false}, {"1e3", false}, {"-1", false}, {"1,5", false},
      {"0.0000000000001", false},  // 13 decimals for a 12-decimal chain
      {"", false}, {"1.", true}, {".5", true}, {"0.000000000001", true},
  };
  for (const auto& amount : amounts) {
    SCOPED_TRACE(amount.amount);
    const auto reply = launcher_->post("/api/wallet/transfer/preview", previewBody(address_, amount.amount));
    // Both kinds end in 400 because the new wallet is empty, so the error text is what tells a
    // format refusal from a later one.
    EXPECT_EQ(reply.status, 400);
    // A readable amount reaches the engine, which has nothing to spend yet.
    if (amount.readable) {
      EXPECT_NE(errorOf(reply), amountRule);
    } else {
      EXPECT_EQ(errorOf(reply), amountRule);
    }
  }
  for (const int priority : {0, 5, -1}) {
    EXPECT_EQ(launcher_->post("/api/wallet/transfer/preview", previewBody(address_, "1", priority)).status, 400);
  }
  // The amount "1" is readable by itself, so this refusal comes from sending it together with
  // "all".
  const auto everythingAndAnAmount = launcher_->post(
      "/api/wallet/transfer/preview", R"({"address":")" + address_ + R"(","amount":"1","all":true,"priority":1})");
  EXPECT_EQ(errorOf(everythingAndAnAmount), amountRule);

  // One character changed, dropped or added: the engine's checksum refuses each.
  std::string changed = address_;
  // Choosing the replacement by the present character guarantees a difference: an A becomes B, and
  // anything else becomes A. The length stays the same, so this case differs from the two that
  // follow it.
  changed[10] = changed[10] == 'A' ? 'B' : 'A';
  for (const std::string& address : {changed, address_.substr(1), address_ + "1", std::string("not an address")}) {
    SCOPED_TRACE(address);
    const auto reply = launcher_->post("/api/wallet/transfer/preview", previewBody(address, "1"));
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(errorOf(reply), "that is not an address of " + chain_->manifest().chainName);
  }
  // A draft never made is no payment waiting.
  const auto unknown = launcher_->post("/api/wallet/transfer/confirm",
                                       R"({"draft":"0123456789abcdef0123456789abcdef","password":")" + walletPassword + "\"}");
  // The wallet is open here, so this 409 is about the draft, and it carries the same message as a
  // draft that was already used.
  EXPECT_EQ(unknown.status, 409);
  EXPECT_EQ(errorOf(unknown), "this payment is no longer waiting; preview it again");
}

TEST_F(WalletRoutesTest, AnEmptyHistoryHasOnePageAndAnExportWithItsHeader) {
  ASSERT_NO_FATAL_FAILURE(createWallet());
  const auto page = launcher_->get("/api/wallet/transfers?page=1");
  ASSERT_EQ(page.status, 200) << page.body;
  // Comparing the whole object also catches unexpected members. The extra parentheses keep the
  // preprocessor from splitting the braced list at its commas. No transfers still count as one
  // page, not zero.
  EXPECT_EQ(jsonBody(page), (boost::json::object{{"page", 1}, {"pages", 1}, {"transfers", boost::json::array{}}}));
  EXPECT_EQ(launcher_->get("/api/wallet/transfers").status, 200);
  // Page 2 is just past the single page and is refused rather than answered with an empty list; 0
  // and x are no page numbers at all.
  for (const char* target : {"/api/wallet/transfers?page=0", "/api/wallet/transfers?page=2", "/api/wallet/transfers?page=x"}) {
    EXPECT_EQ(launcher_->get(target).status, 400) << target;
  }
  const auto csv = launcher_->get("/api/wallet/transfers.csv");
  ASSERT_EQ(csv.status, 200);
  EXPECT_EQ(csv.header("Content-Type"), "text/csv; charset=utf-8");
  // The file name is built from the manifest's ticker, so it follows the chain under test.
  EXPECT_EQ(csv.header("Content-Disposition"),
            "attachment; filename=\"" + chain_->manifest().ticker + "-transfers.csv\"");
  // An exact match: with no transfers the export is the header line alone, ended by CRLF, with no
  // blank row after it.
  EXPECT_EQ(csv.body, "time,kind,amount,fee,height,txHash,label\r\n");
}

}  // namespace
}  // namespace lanvex::e2e
