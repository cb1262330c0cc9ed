#include "manager/manager_state.h"

#include <algorithm>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "catalog/catalog_retrieval.h"
#include "install/chain_installation.h"
#include "support/catalog_fixture.h"
#include "support/file_helpers.h"
#include "support/https_test_publisher.h"
#include "support/stand_in_package.h"
#include "support/temporary_directory.h"
#include "util/json_write.h"
#include "util/text.h"

namespace lanvex {
namespace {

using namespace std::chrono_literals;
using testing::HttpsTestPublisher;
using testing::TemporaryDirectory;

std::string envelopeOf(const CatalogPayload& payload) { return testing::signedEnvelope(publisher::encodeCatalogPayload(payload)); }

CatalogPayload payloadOf(std::vector<CatalogChain> chains, std::uint64_t version) {
  CatalogPayload payload = testing::validPayload(0, version);
  payload.chains = std::move(chains);
  return payload;
}

// Polls until `done` holds, for at most 20 s; answers whether it did.
bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

// The lines of `log` that tell of a failed quiet check, each from its reason on.
std::vector<std::string> recheckFailures(const std::string& log) {
  constexpr std::string_view marker = "chain catalog re-check failed: ";
  std::vector<std::string> reasons;
  for (std::size_t at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1)) {
    const std::size_t start = at + marker.size();
    reasons.push_back(log.substr(start, log.find('\n', start) - start));
  }
  return reasons;
}

class ManagerStateTest : public ::testing::Test {
 protected:
  std::shared_ptr<ManagerState> makeManager(std::chrono::milliseconds recheckInterval = std::chrono::hours(6)) const {
    ManagerOptions options;
    options.publisher = {publisher.host(), testing::testCatalogKey(), "127.0.0.1:" + std::to_string(publisher.port()),
                         publisher.caFile().string()};
    options.catalogRecheckInterval = recheckInterval;
    return ManagerState::create(root.path(), std::move(options));
  }
  void publish(const CatalogPayload& payload) { publisher.publish(std::string(catalogPath), envelopeOf(payload)); }
  static std::string statusText(const ManagerState& manager) { return json::encode(managerSnapshotJson(manager.snapshot())); }
  static ManagerSnapshot settled(ManagerState& manager) {
    if (!eventually([&] { return !manager.snapshot().busy; })) ADD_FAILURE() << "the action did not end";
    return manager.snapshot();
  }
  static ManagerSnapshot refreshed(ManagerState& manager) {
    EXPECT_TRUE(manager.beginCatalogRefresh());
    return settled(manager);
  }
  std::size_t catalogueRequests() const {
    const auto requests = publisher.requests();
    return static_cast<std::size_t>(
        std::count_if(requests.begin(), requests.end(), [](const auto& request) { return request.target == catalogPath; }));
  }
  // Waits until the publisher has been asked for the catalogue `count` more times.
  void waitForCatalogueRequests(std::size_t count) const {
    const std::size_t target = catalogueRequests() + count;
    EXPECT_TRUE(eventually([&] { return catalogueRequests() >= target; })) << "the catalogue was not checked again";
  }
  // `chain` with a package for this platform whose engines never run; `tag` tells its versions apart.
  CatalogChain withPackage(CatalogChain chain, const std::string& tag) {
    const Result<std::int64_t> port = availablePort();
    EXPECT_TRUE(port) << port.error().message;
    chain.packages[std::string(platformKey)] =
        testing::publishPackage(publisher, "/pow/catalog/v1/packages/" + asciiLower(chain.ticker) + "-" + tag + ".tar.gz",
                                testing::standInPackage(chain, port ? *port : 28080, "Licence of " + tag));
    return chain;
  }
  static void open(ManagerState& manager, const std::string& ticker) {
    http::Request request;
    request.method = "POST";
    request.body = R"({"ticker":")" + ticker + "\"}";
    http::Response response;
    manager.openChain(request, response);
    EXPECT_EQ(response.status, 202) << response.body;
  }

  HttpsTestPublisher publisher;
  TemporaryDirectory root{"lanvex-manager"};
};

TEST_F(ManagerStateTest, AFreshManagerHasOnlyAnEmptyLibrary) {
  const auto manager = makeManager();
  EXPECT_EQ(statusText(*manager), R"({"mode":"manager","view":"library","busy":false,"chains":[]})");
}

TEST_F(ManagerStateTest, AFailedRefreshKeepsWhatAnEarlierOneLoaded) {
  const auto manager = makeManager();
  // Nothing published: the first refresh fails and leaves an empty library with the reason.
  refreshed(*manager);
  EXPECT_EQ(statusText(*manager),
            R"({"mode":"manager","view":"library","catalogError":"could not load a verified chain catalog: )"
            R"(catalog server returned 404 Not Found","busy":false,"chains":[]})");

  publish(testing::validPayload(2, 4));
  const ManagerSnapshot loaded = refreshed(*manager);
  EXPECT_EQ(loaded.catalogSource, "live");
  EXPECT_TRUE(loaded.catalogError.empty());
  ASSERT_EQ(loaded.chains.size(), 2u);

  // The publisher answers no catalogue and the cache no longer verifies: the refresh fails, the
  // chains and their source stay.
  publisher.publish(std::string(catalogPath), testing::PublishedRoute{.status = 503});
  testing::writeFile(root.path() / "catalog.json", "{}");
  const ManagerSnapshot failed = refreshed(*manager);
  EXPECT_EQ(failed.chains, loaded.chains);
  EXPECT_EQ(failed.catalogSource, "live");
  EXPECT_EQ(failed.catalogError, "could not load a verified chain catalog: catalog server returned 503 Service Unavailable");
}

// A newer catalogue that could not be saved leaves an older one in the cache; neither a replay
// of that one nor the cache itself may take the newer one's place for the rest of the run.
TEST_F(ManagerStateTest, AnOlderCatalogueNeverReplacesOneAcceptedInThisRun) {
  const auto manager = makeManager();
  publish(testing::validPayload(3, 5));
  const ManagerSnapshot newer = refreshed(*manager);
  ASSERT_EQ(newer.catalogSource, "live");
  ASSERT_EQ(newer.chains.size(), 3u);

  const std::string older = testing::signedEnvelope(publisher::encodeCatalogPayload(testing::validPayload(1, 2)));
  testing::writeFile(root.path() / "catalog.json", older);
  const struct {
    const char* name;
    testing::PublishedRoute answer;
  } cases[] = {
      {"the older one replayed", testing::PublishedRoute{.body = older}},
      {"no answer, so the cached older one", testing::PublishedRoute{.status = 503}},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    publisher.publish(std::string(catalogPath), each.answer);
    const ManagerSnapshot after = refreshed(*manager);
    EXPECT_EQ(after.chains, newer.chains);
    EXPECT_EQ(after.catalogSource, "live");
    EXPECT_EQ(after.catalogError, "");
  }
}

TEST_F(ManagerStateTest, ARefreshIsRefusedWhileOneRuns) {
  testing::PublishedRoute slow;
  slow.body = testing::signedEnvelope(publisher::encodeCatalogPayload(testing::validPayload(1, 1)));
  slow.pieceSize = 64;
  slow.pieceDelay = 20ms;
  publisher.publish(std::string(catalogPath), slow);
  const auto manager = makeManager();
  ASSERT_TRUE(manager->beginCatalogRefresh());
  EXPECT_FALSE(manager->beginCatalogRefresh());
  const ManagerSnapshot during = manager->snapshot();
  EXPECT_TRUE(during.busy);
  EXPECT_EQ(during.action, "Checking the signed chain catalogue");
  manager->shutdown();
  EXPECT_TRUE(manager->stopSignal().raised());
  EXPECT_FALSE(manager->snapshot().busy);
}

TEST_F(ManagerStateTest, InstalledOnlyWhenThePlatformsPackageVersionPassesItsCheck) {
  CatalogPayload payload = testing::validPayload(0, 1);
  payload.chains = {testing::validChain("NOPKG"), testing::validChain("BROKEN")};
  // A version directory on disk does not make a chain without a package for this platform
  // installed, and is not even looked at.
  payload.chains[0].packages = {{std::string(testing::otherPlatformKey), payload.chains[0].packages.at(std::string(platformKey))}};
  for (const auto& chain : payload.chains) {
    const auto version = chainVersionsDirectory(root.path(), chain.ticker) / std::string(64, 'a');
    std::filesystem::create_directories(version / "bin");
    testing::writeFile(version / "installed.json",
                       encodeInstallMarker({1, chain.ticker, std::string(platformKey), std::string(64, 'a')}));
  }
  publish(payload);
  const auto manager = makeManager();
  const ManagerSnapshot library = refreshed(*manager);
  ASSERT_EQ(library.chains.size(), 2u);
  EXPECT_FALSE(library.chains[0].available);
  EXPECT_FALSE(library.chains[0].installed);
  // A marker alone, without the chain definition, licence and engines, is no installation.
  EXPECT_TRUE(library.chains[1].available);
  EXPECT_FALSE(library.chains[1].installed);
}

// The open chain's engines came from one package; a catalogue that gives the chain another one
// for this platform offers the update, whatever it does for other platforms.
TEST_F(ManagerStateTest, TheOpenChainOffersAnUpdateWhileTheCatalogueGivesItAnotherPackage) {
  const CatalogChain first = withPackage(testing::validChain("LVX"), "v1");
  const CatalogChain second = withPackage(testing::validChain("LVX"), "v2");
  CatalogChain elsewhere = second;
  elsewhere.packages = {{std::string(testing::otherPlatformKey), second.packages.at(std::string(platformKey))}};
  publish(payloadOf({first}, 1));
  const auto manager = makeManager();
  refreshed(*manager);
  open(*manager, "LVX");
  const ManagerSnapshot opened = settled(*manager);
  ASSERT_EQ(opened.view, "chain") << opened.catalogError;
  EXPECT_FALSE(opened.updateAvailable);
  ASSERT_EQ(opened.chains.size(), 1u);
  EXPECT_FALSE(opened.chains[0].updateAvailable);

  const struct {
    const char* name;
    std::vector<CatalogChain> chains;
    bool updateAvailable;
  } catalogues[] = {
      {"a new package for this platform", {second}, true},
      {"the package it runs", {first}, false},
      {"a new package for another platform only", {elsewhere}, false},
      {"no longer listed", {}, false},
  };
  std::uint64_t version = 1;
  for (const auto& catalogue : catalogues) {
    SCOPED_TRACE(catalogue.name);
    publish(payloadOf(catalogue.chains, ++version));
    const ManagerSnapshot after = refreshed(*manager);
    EXPECT_EQ(after.view, "chain");
    EXPECT_EQ(after.updateAvailable, catalogue.updateAvailable);
    EXPECT_EQ(statusText(*manager).ends_with(R"(},"updateAvailable":true})"), catalogue.updateAvailable) << statusText(*manager);
    // Its card agrees: the new version is not installed yet, the one it runs is.
    if (!after.chains.empty() && after.chains[0].available) {
      EXPECT_EQ(after.chains[0].installed, !catalogue.updateAvailable);
      EXPECT_EQ(after.chains[0].updateAvailable, catalogue.updateAvailable);
    }
  }
  manager->shutdown();
  EXPECT_FALSE(manager->snapshot().updateAvailable);
}

TEST_F(ManagerStateTest, QuietRechecksShowOnlyALiveCatalogueAndLogAFailureOnce) {
  publish(testing::validPayload(1, 1));
  const auto manager = makeManager(20ms);
  ASSERT_EQ(refreshed(*manager).catalogSource, "live");
  const std::string firstEnvelope = testing::contentsOf(root.path() / "catalog.json");
  // A failed refresh leaves its reason on screen; no quiet check may take it away.
  publisher.publish(std::string(catalogPath), testing::PublishedRoute{.status = 503});
  testing::writeFile(root.path() / "catalog.json", "{}");
  const ManagerSnapshot failed = refreshed(*manager);
  ASSERT_FALSE(failed.catalogError.empty());
  const std::string shown = statusText(*manager);

  ::testing::internal::CaptureStderr();
  manager->startCatalogRechecks();
  // No catalogue to be had, then only the offline copy: the screen stays as it was.
  waitForCatalogueRequests(3);
  EXPECT_EQ(statusText(*manager), shown);
  testing::writeFile(root.path() / "catalog.json", firstEnvelope);
  waitForCatalogueRequests(3);
  EXPECT_EQ(statusText(*manager), shown);

  // A live one shows, without an action on screen meanwhile.
  publish(testing::validPayload(3, 2));
  bool quiet = true;
  EXPECT_TRUE(eventually([&] {
    const ManagerSnapshot current = manager->snapshot();
    quiet = quiet && !current.busy && current.action.empty();
    return current.chains.size() == 3;
  }));
  EXPECT_TRUE(quiet);
  const ManagerSnapshot live = manager->snapshot();
  EXPECT_EQ(live.catalogSource, "live");
  EXPECT_EQ(live.catalogError, failed.catalogError);

  // After a success, a failure is news again.
  publisher.publish(std::string(catalogPath), testing::PublishedRoute{.status = 503});
  waitForCatalogueRequests(3);
  EXPECT_EQ(manager->snapshot().chains, live.chains);
  manager->shutdown();
  EXPECT_EQ(recheckFailures(::testing::internal::GetCapturedStderr()),
            (std::vector<std::string>{"could not load a verified chain catalog: catalog server returned 503 Service Unavailable",
                                      "catalog server returned 503 Service Unavailable"}));
}

// Two loads at once would race on the cache: a slow quiet check that finished after a refresh
// would leave its older catalogue there. The check gives way instead, so that the refresh does
// not wait for it either, and a shutdown does not wait for its download.
TEST_F(ManagerStateTest, AQuietRecheckGivesWayToARefreshAndToTheShutdown) {
  publish(testing::validPayload(1, 1));
  const auto manager = makeManager(20ms);
  refreshed(*manager);
  testing::PublishedRoute slow;
  slow.body = envelopeOf(testing::validPayload(2, 2));
  slow.pieceSize = 16;
  slow.pieceDelay = 100ms;
  publisher.publish(std::string(catalogPath), slow);
  manager->startCatalogRechecks();
  waitForCatalogueRequests(1);

  const std::string newest = envelopeOf(testing::validPayload(3, 3));
  publisher.publish(std::string(catalogPath), newest);
  EXPECT_EQ(refreshed(*manager).chains.size(), 3u);
  // Once the check has moved on to later rounds, the refresh's catalogue still stands.
  publisher.publish(std::string(catalogPath), testing::PublishedRoute{.status = 503});
  waitForCatalogueRequests(2);
  EXPECT_TRUE(testing::contentsOf(root.path() / "catalog.json") == newest) << "the cache holds another catalogue than the refresh's";
  EXPECT_EQ(manager->snapshot().chains.size(), 3u);

  publisher.publish(std::string(catalogPath), slow);
  waitForCatalogueRequests(1);
  manager->shutdown();
  EXPECT_TRUE(manager->stopSignal().raised());
}

}  // namespace
}  // namespace lanvex
