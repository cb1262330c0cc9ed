#include "catalog/catalog_retrieval.h"

#include <chrono>
#include <fstream>
#include <sstream>

#if !defined(_WIN32)
#include <sys/mount.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "support/file_helpers.h"
#include "support/catalog_fixture.h"
#include "support/fifo.h"
#include "support/https_test_publisher.h"
#include "support/temporary_directory.h"

namespace lanvex {
namespace {

using testing::contentsOf;

using testing::HttpsTestPublisher;
using testing::PublishedRoute;
using testing::TemporaryDirectory;

const std::string catalogTarget(catalogPath);

std::string envelopeOfVersion(std::uint64_t version, std::size_t chains = 1) {
  return testing::signedEnvelope(publisher::encodeCatalogPayload(testing::validPayload(chains, version)));
}

PublisherSettings settingsFor(const HttpsTestPublisher& publisher) {
  return {publisher.host(), testing::testCatalogKey(), "127.0.0.1:" + std::to_string(publisher.port()),
          publisher.caFile().string()};
}

std::string messageOf(const Result<std::string>& result) { return result ? "ok" : result.error().message; }

class CatalogRetrieval : public ::testing::Test {
 protected:
  std::filesystem::path cachePath() const { return root.path() / "catalog.json"; }
  void writeCache(std::string_view bytes) const { std::ofstream(cachePath(), std::ios::binary) << bytes; }
  Result<VerifiedCatalog> read() const { return readVerifiedCatalog(root.path(), settingsFor(publisher)); }

  HttpsTestPublisher publisher;
  TemporaryDirectory root{"lanvex-catalog"};
};

TEST_F(CatalogRetrieval, AnAcceptedDownloadIsTheCacheByteForByte) {
  const std::string served = envelopeOfVersion(3) + "\n";
  publisher.publish(catalogTarget, served);
  const auto nested = root.path() / "not" / "yet";
  const Result<VerifiedCatalog> result = readVerifiedCatalog(nested, settingsFor(publisher));
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result->source, "live");
  EXPECT_EQ(result->payload.version, 3u);
  EXPECT_EQ(contentsOf(nested / "catalog.json"), served);
  if (testing::permissionBitsApply) {
    EXPECT_EQ(testing::modeOf(nested / "catalog.json"), 0600u);
    EXPECT_EQ(testing::modeOf(nested), 0700u);
  }
  EXPECT_TRUE(TemporaryDirectory::entriesStartingWith(nested, ".lanvex-").empty());
  const auto requests = publisher.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].header("Accept"), "application/json");
}

TEST_F(CatalogRetrieval, ChoosesBetweenCacheAndDownload) {
  const std::string seven = envelopeOfVersion(7);
  const std::string otherSeven = envelopeOfVersion(7, 2);
  const std::string six = envelopeOfVersion(6);
  const Result<publisher::SigningKey> otherKey = publisher::SigningKey::fromSeed(std::string(32, '\x07'));
  const std::string foreignNine = testing::signedEnvelope(publisher::encodeCatalogPayload(testing::validPayload(1, 9)), *otherKey);
  const struct {
    std::string name;
    std::optional<std::string> cache;
    std::optional<std::string> download;  // nullopt: the publisher answers 404
    std::string source;
    std::uint64_t version;
    std::string cacheAfter;
    std::string liveFailure;  // why the offline copy answers
  } cases[] = {
      {"cache 7, download 6", seven, six, "verified offline copy", 7, seven,
       "catalog version 6 is older than version 7, accepted earlier"},
      {"cache 7, download 7", seven, otherSeven, "live", 7, otherSeven, ""},
      {"cache 6, download 7", six, seven, "live", 7, seven, ""},
      {"cache signed by another key, download 6", foreignNine, six, "live", 6, six, ""},
      {"corrupted cache, download 6", seven.substr(0, 100), six, "live", 6, six, ""},
      {"cache 7, download fails", seven, std::nullopt, "verified offline copy", 7, seven, "catalog server returned 404 Not Found"},
      {"cache 7, download does not verify", seven, foreignNine, "verified offline copy", 7, seven,
       "catalog signature verification failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.cache) writeCache(*c.cache);
    publisher.publish(catalogTarget, c.download ? PublishedRoute{200, *c.download} : PublishedRoute{404, "gone"});
    const Result<VerifiedCatalog> result = read();
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->source, c.source);
    EXPECT_EQ(result->payload.version, c.version);
    EXPECT_EQ(contentsOf(cachePath()), c.cacheAfter);
    EXPECT_EQ(result->liveFailure, c.liveFailure);
  }
}

TEST_F(CatalogRetrieval, WithoutAValidCacheTheDownloadsFailureIsReported) {
  publisher.publish(catalogTarget, PublishedRoute{404, "gone"});
  Result<VerifiedCatalog> result = read();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "could not load a verified chain catalog: catalog server returned 404 Not Found");
  EXPECT_FALSE(std::filesystem::exists(cachePath()));

  writeCache("{}");
  publisher.publish(catalogTarget, envelopeOfVersion(0));
  result = read();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "could not load a verified chain catalog: signed catalog version is unsupported");
  EXPECT_EQ(contentsOf(cachePath()), "{}");
}

TEST_F(CatalogRetrieval, AnUnreachablePublisher) {
  PublisherSettings unreachable = settingsFor(publisher);
  unreachable.connectTo = "127.0.0.1:1";
  Result<VerifiedCatalog> result = readVerifiedCatalog(root.path() / "root", unreachable);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().message.starts_with("could not load a verified chain catalog: couldn't connect to server"))
      << result.error().message;
  EXPECT_FALSE(std::filesystem::exists(root.path() / "root"));

  writeCache(envelopeOfVersion(4));
  result = readVerifiedCatalog(root.path(), unreachable);
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result->source, "verified offline copy");
}

// The same bytes again are not written: a full disk cannot cost a catalogue already kept.
TEST_F(CatalogRetrieval, ADownloadEqualToTheCacheIsNotWrittenAgain) {
  const std::string served = envelopeOfVersion(3);
  writeCache(served);
  const auto longAgo = std::filesystem::last_write_time(cachePath()) - std::chrono::hours(24);
  std::filesystem::last_write_time(cachePath(), longAgo);
  publisher.publish(catalogTarget, served);
  const Result<VerifiedCatalog> result = read();
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result->source, "live");
  EXPECT_EQ(result->saveFailure, "");
  EXPECT_EQ(std::filesystem::last_write_time(cachePath()), longAgo);
}

// A newer catalogue that cannot be kept is still this run's catalogue, with the reason beside it.
TEST_F(CatalogRetrieval, ADownloadThatCannotBeKeptIsStillAnswered) {
  std::filesystem::create_directories(cachePath() / "in the way");
  publisher.publish(catalogTarget, envelopeOfVersion(5));
  const Result<VerifiedCatalog> result = read();
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result->source, "live");
  EXPECT_EQ(result->payload.version, 5u);
  EXPECT_TRUE(result->saveFailure.starts_with("rename ")) << result->saveFailure;
  EXPECT_TRUE(std::filesystem::is_directory(cachePath() / "in the way"));
  EXPECT_TRUE(TemporaryDirectory::entriesStartingWith(root.path(), ".lanvex-").empty());
}

#if !defined(_WIN32)
// A root where nothing can be written, as on a full disk: a newer download is answered with the
// write's failure and the cache stays as it was; the same bytes again need no write at all. (A
// read-only tmpfs, or a directory mode where permissions bind, is how a POSIX test makes one.)
TEST_F(CatalogRetrieval, AnUnwritableRootKeepsTheLibrary) {
  const auto mountPoint = root.path() / "readonly";
  std::filesystem::create_directory(mountPoint);
  const bool mounted = ::geteuid() == 0 && ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=1m") == 0;
  if (::geteuid() == 0 && !mounted) GTEST_SKIP() << "root ignores permissions and no tmpfs could be mounted here";
  const std::string cached = envelopeOfVersion(2);
  std::ofstream(mountPoint / "catalog.json", std::ios::binary) << cached;
  if (mounted) {
    ASSERT_EQ(::mount("tmpfs", mountPoint.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m"), 0);
  } else {
    std::filesystem::permissions(mountPoint, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  }
  publisher.publish(catalogTarget, envelopeOfVersion(5));
  const Result<VerifiedCatalog> newer = readVerifiedCatalog(mountPoint, settingsFor(publisher));
  const std::string after = contentsOf(mountPoint / "catalog.json");
  const auto leftovers = TemporaryDirectory::entriesStartingWith(mountPoint, ".lanvex-");
  publisher.publish(catalogTarget, cached);
  const Result<VerifiedCatalog> same = readVerifiedCatalog(mountPoint, settingsFor(publisher));
  if (mounted) ::umount2(mountPoint.c_str(), MNT_DETACH);
  ASSERT_TRUE(newer) << newer.error().message;
  EXPECT_EQ(newer->source, "live");
  EXPECT_EQ(newer->payload.version, 5u);
  EXPECT_TRUE(newer->saveFailure.starts_with("open ")) << newer->saveFailure;
  EXPECT_EQ(after, cached);
  EXPECT_TRUE(leftovers.empty());
  ASSERT_TRUE(same) << same.error().message;
  EXPECT_EQ(same->source, "live");
  EXPECT_EQ(same->saveFailure, "");
}

// A FIFO at the cache path is no cache, and is never waited on.
TEST_F(CatalogRetrieval, AFifoAtTheCachePathIsRefusedAtOnce) {
  testing::makeFifo(cachePath());
  publisher.publish(catalogTarget, PublishedRoute{404, "gone"});
  Result<VerifiedCatalog> result = Error{};
  EXPECT_FALSE(testing::blocksOnFifo(cachePath(), [&] { result = read(); }));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "could not load a verified chain catalog: catalog server returned 404 Not Found");
}
#endif

TEST(CatalogDownload, RefusesWhatIsNotOneSmallAnswer) {
  HttpsTestPublisher publisher;
  const std::string exactly(catalogDocumentLimit, 'x');
  const struct {
    std::string name;
    PublishedRoute route;
    std::string expected;
  } cases[] = {
      {"redirect", PublishedRoute::redirect("https://publisher.test/elsewhere.json"), "catalog redirects are not allowed"},
      {"permanent redirect", PublishedRoute::redirect("/x", 308), "catalog redirects are not allowed"},
      {"204", {204}, "catalog server returned 204 No Content"},
      {"304", {304}, "catalog server returned 304 Not Modified"},
      {"206", {206, "partial"}, "catalog server returned 206 Partial Content"},
      {"declared 5 MiB + 1", {.status = 200, .declaredLength = catalogDocumentLimit + 1}, "catalog response is too large"},
      {"undeclared 5 MiB + 1",
       {.status = 200, .body = exactly + "x", .framing = testing::BodyFraming::closeDelimited},
       "catalog response could not be read safely"},
      {"chunked 5 MiB + 1", {.status = 200, .body = exactly + "x", .framing = testing::BodyFraming::chunked},
       "catalog response could not be read safely"},
      {"shorter than declared", {.status = 200, .body = "{}", .declaredLength = 100}, "catalog response could not be read safely"},
      {"dropped connection", {.status = 200, .body = exactly, .dropAfter = 1000}, "catalog response could not be read safely"},
      {"exactly 5 MiB", {.status = 200, .body = exactly}, "ok"},
      {"exactly 5 MiB, undeclared", {.status = 200, .body = exactly, .framing = testing::BodyFraming::closeDelimited}, "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    publisher.publish(catalogTarget, c.route);
    const Result<std::string> downloaded = downloadCatalog(settingsFor(publisher));
    EXPECT_EQ(messageOf(downloaded), c.expected);
    if (downloaded) {
      EXPECT_EQ(*downloaded, exactly);
    }
  }
  // Nothing was followed: one request per case.
  EXPECT_EQ(publisher.requests().size(), std::size(cases));
}

TEST(CatalogDownload, TrustsOnlyTheConfiguredAuthorityForTheRightName) {
  HttpsTestPublisher wrongName("publisher.test", {.certificateHost = "other.test"});
  wrongName.publish(catalogTarget, envelopeOfVersion(1));
  Result<std::string> downloaded = downloadCatalog(settingsFor(wrongName));
  ASSERT_FALSE(downloaded);
  EXPECT_NE(downloaded.error().message.find("certificate"), std::string::npos) << downloaded.error().message;

  HttpsTestPublisher publisher;
  publisher.publish(catalogTarget, envelopeOfVersion(1));
  PublisherSettings systemStore = settingsFor(publisher);
  systemStore.caFile.clear();
  downloaded = downloadCatalog(systemStore);
  ASSERT_FALSE(downloaded);
  EXPECT_NE(downloaded.error().message.find("certificate"), std::string::npos) << downloaded.error().message;
  EXPECT_EQ(messageOf(downloadCatalog(settingsFor(publisher))), "ok");
}

}  // namespace
}  // namespace lanvex
