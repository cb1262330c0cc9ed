/*
 * Builds the world each manager test runs in and takes it apart again. Setup makes the work
 * directory and the TLS publisher and sets environment variables that a launcher started
 * afterwards picks up, so a test that wants other values must change them before starting one.
 * Tests then pack chains, sign a catalogue of the returned entries and start the manager, which
 * reads both from the publisher. Teardown runs the other way: launcher first, then leftover
 * engines, publisher and files. The free functions read status records and treat missing members
 * as defaults instead of failing.
 */
#include "manager/manager_fixture.h"

#include <stdlib.h>

#include <fstream>

#include <boost/json/array.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include "catalog/catalog_retrieval.h"
#include "chain/runtime_state.h"
#include "package_packing.h"
#include "platform/platform_key.h"
#include "support/catalog_fixture.h"
#include "support/file_helpers.h"
#include "util/text.h"

namespace lanvex::e2e {

namespace {

constexpr const char* managedVariables[] = {"LANVEX_SIM_TIME_SCALE", "LANVEX_SIM_FAULT_FILE", "LANVEX_NO_BROWSER",
                                            "LANVEX_MANAGER_DATA_DIR"};

// The port goes in twice, as the chain's own and as its seed node's: 18080 also gives
// "seed.example.org:18080".
std::string manifestText(const CatalogChain& chain, std::int64_t p2pPort) {
  const boost::json::object object{
      {"schemaVersion", 1},
      {"chainName", chain.name},
      {"ticker", chain.ticker},
      {"daemonExecutable", nodeEngineName},
      {"walletExecutable", walletEngineName},
      {"p2pPort", p2pPort},
      {"seedNodes", boost::json::array{"seed.example.org:" + std::to_string(p2pPort)}},
      {"decimalPlaces", 12},
  };
  return boost::json::serialize(object);
}

}  // namespace

void ManagerTest::SetUp() {
  work_ = freshTemporaryDirectory();
  publisher_ = std::make_unique<testing::HttpsTestPublisher>(
      "publisher.test", testing::PublisherOptions{.port = LANVEX_TEST_PUBLISHER_PORT, .caFileCopy = LANVEX_TEST_PUBLISHER_CA});
  ::setenv("LANVEX_SIM_TIME_SCALE", std::string(simulatedTimeScale).c_str(), 1);
  ::setenv("LANVEX_SIM_FAULT_FILE", faultFile().c_str(), 1);
  ::setenv("LANVEX_NO_BROWSER", "1", 1);
  ::setenv("LANVEX_MANAGER_DATA_DIR", root().c_str(), 1);
  ::unsetenv("LANVEX_DATA_DIR");
  ::unsetenv("LANVEX_P2P_PORT");
}

void ManagerTest::TearDown() {
  // The launcher has to go first, since its engines are expected to end with it and the check
  // below counts whatever still runs under the work directory.
  launcher_.reset();
  std::vector<RunningProgram> left;
  eventually(
      [&] {
        // Refilled on each poll, so after a timeout it holds the programs seen last, not those
        // that have since ended.
        left = runningProgramsUnder(work_);
        return left.empty();
      },
      std::chrono::seconds(1));
  for (const auto& program : left) {
    ADD_FAILURE() << "process " << program.pid << " (" << program.program << ") outlived the test";
    ::kill(program.pid, SIGKILL);
  }
  // Killed programs take a moment to disappear; waiting here keeps them from writing into the
  // directory while it is removed.
  eventually([&] { return runningProgramsUnder(work_).empty(); }, std::chrono::seconds(5));
  publisher_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(work_, ignored);
  for (const char* name : managedVariables) ::unsetenv(name);
}

PackedChain ManagerTest::packChain(const std::string& ticker, const std::string& tag, testing::PublishedRoute route) {
  PackedChain packed{testing::validChain(ticker), {}};
  const auto port = availablePort();
  if (!port) ADD_FAILURE() << port.error().message;
  // A missing port is recorded as a failure, but packing goes on with 18080 because this function
  // must still return a chain.
  packed.p2pPort = port ? *port : 18080;
  const auto source = work_ / ("source-" + ticker + "-" + tag);
  std::filesystem::create_directories(source / "bin");
  testing::writeFile(source / "chain-desktop.json", manifestText(packed.chain, packed.p2pPort));
  // The tag in this text makes "v1" and "v2" of one ticker differ in content, and so in SHA-256,
  // even with equal ports.
  testing::writeFile(source / "LICENSE", "Test licence for " + ticker + " " + tag + "\n");
  copyProgram(LANVEX_SIM_ENGINE_PATH, source / "bin" / nodeEngineName);
  copyProgram(LANVEX_SIM_ENGINE_PATH, source / "bin" / walletEngineName);
  const auto file = work_ / (asciiLower(ticker) + "-" + tag + ".tar.gz");
  if (Status packed_ = publisher::packPackage(source, file, platformKey); !packed_) ADD_FAILURE() << packed_.error().message;
  // The served body, the hash and the size all come from this one read, so the catalogue entry
  // matches what is sent.
  packed.package = testing::contentsOf(file);

  const std::string target = "/pow/catalog/v1/packages/" + asciiLower(ticker) + "-" + tag + ".tar.gz";
  route.body = packed.package;
  publisher_->publish(target, std::move(route));
  packed.chain.packages["linux-amd64"] = {publisher_->url(target), testing::sha256Hex(packed.package),
                                          static_cast<std::int64_t>(packed.package.size())};
  return packed;
}

void ManagerTest::publishCatalog(const std::vector<CatalogChain>& chains, std::uint64_t version,
                                 testing::PublishedRoute route) {
  CatalogPayload payload = testing::validPayload(0, version);
  payload.chains = chains;
  // Encoded and signed only after the chains are in place, because the signature has to cover
  // them.
  route.body = testing::signedEnvelope(publisher::encodeCatalogPayload(payload));
  publisher_->publish(std::string(catalogPath), std::move(route));
}

std::unique_ptr<LauncherRun> ManagerTest::startManager(const std::string& logName) {
  auto run = LauncherRun::start(LANVEX_TEST_LAUNCHER, work_ / logName);
  // A launch that failed outright returns null without a failure here, and a run with port 0 is
  // still returned, so callers check both.
  if (run && run->port() == 0) ADD_FAILURE() << "no dashboard address: " << run->log();
  return run;
}

std::vector<std::filesystem::path> ManagerTest::temporaries() const {
  std::vector<std::filesystem::path> found;
  std::error_code error;
  // A missing root sets the error and gives an empty list; an error midway ends the walk with what
  // was found so far.
  for (auto it = std::filesystem::recursive_directory_iterator(root(), error); !error && it != std::filesystem::recursive_directory_iterator();
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(".download-") || name.starts_with(".install-") || name.starts_with(".lanvex-")) {
      found.push_back(it->path());
    }
  }
  return found;
}

testing::PublishedRoute slowRoute(std::size_t pieceSize, std::chrono::milliseconds pieceDelay) {
  testing::PublishedRoute route;
  route.pieceSize = pieceSize;
  route.pieceDelay = pieceDelay;
  return route;
}

std::string view(const boost::json::object& status) { return textMember(status, "view"); }

bool busy(const boost::json::object& status) {
  // A missing or non-boolean member counts as not busy, so an empty record looks idle.
  const auto* member = status.if_contains("busy");
  return member && member->is_bool() && member->get_bool();
}

std::int64_t integerMember(const boost::json::object& object, std::string_view key) {
  const auto* member = object.if_contains(key);
  // Zero stands for missing as well as for a real 0, so "greater than 0" also proves the member is
  // there.
  return member && member->is_int64() ? member->get_int64() : 0;
}

boost::json::object chainEntry(const boost::json::object& status, std::string_view ticker) {
  const auto* chains = status.if_contains("chains");
  if (!chains || !chains->is_array()) return {};
  for (const auto& chain : chains->get_array()) {
    // Returns a copy of the first exact, case-sensitive match, which stays valid after the status
    // record is gone.
    if (chain.is_object() && textMember(chain.get_object(), "ticker") == ticker) return chain.get_object();
  }
  return {};
}

std::string activeState(const boost::json::object& status) {
  const auto* active = status.if_contains("active");
  return active && active->is_object() ? textMember(active->get_object(), "state") : std::string();
}

}  // namespace lanvex::e2e
