// What the manager's end-to-end tests share: a manager data root in a fresh temporary
// directory, the tests' TLS publisher on the test launcher's compiled-in port, chains packed from
// the simulated engines by the publisher's own packing code, signed catalogues of them, and the
// check that no engine outlives a test.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/catalog.h"
#include "e2e/chain_fixture.h"
#include "support/https_test_publisher.h"

namespace lanvex::e2e {

// A packed chain: its catalogue entry (with its linux-amd64 package) and the package's bytes.
struct PackedChain {
  CatalogChain chain;
  std::string package;
  std::int64_t p2pPort = 0;  // the port its chain definition gives
};

class ManagerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path root() const { return work_ / "root"; }
  std::filesystem::path work() const { return work_; }
  std::filesystem::path faultFile() const { return work_ / "faults.txt"; }

  // Packs a chain named "Chain TICKER" holding the simulated engines, with a free P2P port, and
  // publishes its package at /pow/catalog/v1/packages/<ticker>-<tag>.tar.gz, served as `route`
  // says (its body replaced by the package).
  PackedChain packChain(const std::string& ticker, const std::string& tag = "v1", testing::PublishedRoute route = {});
  // Signs a catalogue of these chains and publishes it; `route` as above.
  void publishCatalog(const std::vector<CatalogChain>& chains, std::uint64_t version, testing::PublishedRoute route = {});

  // The test launcher started in manager mode on root(), its log in the work directory. A run
  // after another needs a log of its own: the address is read from the log.
  std::unique_ptr<LauncherRun> startManager(const std::string& logName = "launcher.log");

  // Installation leftovers under the data root: ".download-*", ".install-*" and ".lanvex-*" entries.
  std::vector<std::filesystem::path> temporaries() const;

  std::unique_ptr<testing::HttpsTestPublisher> publisher_;
  std::unique_ptr<LauncherRun> launcher_;

 private:
  std::filesystem::path work_;
};

// A package or catalogue sent slowly enough for the manager's progress to be watched.
testing::PublishedRoute slowRoute(std::size_t pieceSize, std::chrono::milliseconds pieceDelay);

// The members of a status record that tests look at most.
std::string view(const boost::json::object& status);
bool busy(const boost::json::object& status);
std::int64_t integerMember(const boost::json::object& object, std::string_view key);
// The `chains` entry with this ticker; empty when missing.
boost::json::object chainEntry(const boost::json::object& status, std::string_view ticker);
// The open chain's `state`; empty when none is open.
std::string activeState(const boost::json::object& status);

}  // namespace lanvex::e2e
