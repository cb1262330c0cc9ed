// The wallet's history and payment preview with 10 000 transfers in the simulated wallet: the
// launcher's first history page, its CSV export and a preview, through the real launcher and its
// server, beside the engine's own get_transfers and transfer calls alone (goals: at most 1.2× and
// 1.1×). Medians of several rounds each, the two sides taken in turn.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include "e2e/chain_fixture.h"
#include "rpc/digest_client.h"
#include "rpc/request_body.h"

namespace {

using namespace lanvex;
using namespace lanvex::e2e;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int rounds = 15;
const std::string walletPassword = "correct horse battery staple";

double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Times `launcher` and `engine` in turn, `rounds` times each; both must succeed every time.
bool compare(const char* name, const char* goal, const std::function<bool()>& launcher,
             const std::function<bool()>& engine) {
  std::vector<double> ours;
  std::vector<double> theirs;
  for (int round = 0; round < rounds; ++round) {
    for (auto [work, times] : {std::pair{&launcher, &ours}, std::pair{&engine, &theirs}}) {
      const auto start = Clock::now();
      if (!(*work)()) {
        std::fprintf(stderr, "%s: a request failed\n", name);
        return false;
      }
      times->push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
  }
  std::printf("%-28s launcher %8.1f ms   engine alone %8.1f ms   ratio %.2f (goal: at most %s)\n", name, median(ours),
              median(theirs), median(ours) / median(theirs), goal);
  return true;
}

int run() {
  ChainDirectory chain;
  ::setenv("LANVEX_SIM_TIME_SCALE", std::string(simulatedTimeScale).c_str(), 1);
  ::setenv("LANVEX_SIM_FAULT_FILE", chain.faultFile().c_str(), 1);
  ::setenv("LANVEX_NO_BROWSER", "1", 1);
  ::setenv("LANVEX_DATA_DIR", chain.dataDir().c_str(), 1);
  chain.setFaults("LANVEX_SIM_WALLET_SEEDED_TRANSFERS=10000\nLANVEX_SIM_NODE_BLOCK_SECONDS=0.5\n");

  auto launcher = LauncherRun::start(chain, chain.root() / "launcher.log");
  if (!launcher || launcher->post("/api/wallet/create", passwordBody(walletPassword)).status != 200) return 1;
  const std::string address = textMember(launcher->status(), "address");
  // Coins to preview a payment with: one mined block, unlocked by the network's quick blocks.
  const auto ready = [](const auto& status) { return textMember(status, "state") == "Node ready"; };
  if (!launcher->waitForStatus(ready, 60s) || launcher->post("/api/mining/start", R"({"threads":1})").status != 200) return 1;
  if (!launcher->waitForStatus([](const auto& status) { return number(status, "unlockedBalance") > 0; }, 120s)) return 1;
  (void)launcher->post("/api/mining/stop");

  // The wallet engine's own login, from its command line.
  const auto wallet = commandLineOf(chain.engineProcess(walletEngineName));
  const std::string login = argumentAfter(wallet, "--rpc-login");
  const DigestClient client(login.substr(0, login.find(':')), login.substr(login.find(':') + 1), 120s);
  const std::string url = "http://127.0.0.1:" + argumentAfter(wallet, "--rpc-bind-port") + "/json_rpc";
  const auto engineCall = [&](const char* method, const boost::json::object& params) {
    return [&, method, params] { return static_cast<bool>(client.post(url, rpcRequestBody(method, params))); };
  };
  const auto launcherGet = [&](const char* target) { return [&, target] { return launcher->get(target).status == 200; }; };

  std::printf("history of %d transfers, %d rounds each\n", 10000, rounds);
  const boost::json::object allTransfers{
      {"in", true}, {"out", true}, {"pending", true}, {"failed", true}, {"pool", true}, {"account_index", 0}};
  bool passed = compare("first history page", "1.2x", launcherGet("/api/wallet/transfers?page=1"),
                        engineCall("get_transfers", allTransfers));
  passed = compare("CSV export", "1.2x", launcherGet("/api/wallet/transfers.csv"),
                   engineCall("get_transfers", allTransfers)) && passed;
  const std::string preview =
      boost::json::serialize(boost::json::object{{"address", address}, {"amount", "0.5"}, {"priority", 2}});
  const boost::json::object transfer{
      {"destinations", boost::json::array{boost::json::object{{"amount", 500'000'000'000}, {"address", address}}}},
      {"account_index", 0},
      {"priority", 2},
      {"do_not_relay", true},
      {"get_tx_metadata", true}};
  const auto launcherPreview = [&] { return launcher->post("/api/wallet/transfer/preview", preview).status == 200; };
  passed = compare("payment preview", "1.1x", launcherPreview, engineCall("transfer", transfer)) && passed;
  // The preview has the engine check the address first: the same two calls in a row, to tell the
  // launcher's own share from the engine's.
  const auto validate = engineCall(
      "validate_address", {{"address", address}, {"any_net_type", false}, {"allow_openalias", false}});
  const auto build = engineCall("transfer", transfer);
  passed = compare("  ... beside both its calls", "-", launcherPreview, [&] { return validate() && build(); }) && passed;
  return passed ? 0 : 1;
}

}  // namespace

int main() { return run(); }
