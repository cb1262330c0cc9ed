/*
 * Checks the release file at three depths: the payload and envelope rules on documents built in
 * memory, the version comparison on plain values, and the whole retrieval against a local HTTPS
 * publisher with a temporary data folder. Results are reduced to short texts, "ok" or "version 5"
 * on success and the error message otherwise, so one comparison covers both outcomes. The
 * in-memory tests are tables of cases; the retrieval test is one sequence whose steps depend on
 * the copy that earlier steps left in the folder.
 */
#include "catalog/release.h"

#include <chrono>
#include <fstream>

#include <gtest/gtest.h>

#include "support/catalog_fixture.h"
#include "support/file_helpers.h"
#include "support/https_test_publisher.h"
#include "support/temporary_directory.h"

namespace lanvex {
namespace {

using namespace std::chrono_literals;
using testing::HttpsTestPublisher;

const std::string releaseTarget(releasePath);

// Builds the payload by hand so that tests can also write documents the decoder must refuse. Both
// texts go in unescaped, and `extra` lands before the closing brace, so it has to start with its
// own comma. The notes link stays at 1.4.0 whatever launcher version is given.
std::string releasePayloadText(std::uint64_t version, std::string_view launcherVersion = "1.4.0",
                               std::string_view extra = "") {
  return R"({"schemaVersion":1,"version":)" + std::to_string(version) +
         R"(,"generatedAt":"2026-12-30T10:00:00Z","launcherVersion":")" + std::string(launcherVersion) +
         R"(","notesUrl":"https://publisher.test/lanvex/releases/1.4.0.html","platforms":["linux-amd64","windows-amd64"])" +
         std::string(extra) + "}";
}

std::string messageOf(const Result<ReleasePayload>& result) { return result ? "ok" : result.error().message; }

TEST(ReleaseFile, PayloadRules) {
  // Midnight UTC at the start of 2 January 2027. The 24 hours allowed therefore end at
  // 2027-01-03T00:00:00Z, which still passes, while one second later is refused.
  const auto now = std::chrono::sys_days{std::chrono::year{2027} / 1 / 2};
  const std::string good = releasePayloadText(7);
  // Changes the first match only, and throws when `from` is not in the text, so a case cannot
  // silently test the unchanged payload. Keeping the quotes in "1.4.0" matters: the notes link
  // holds the same digits without them and stays as it is.
  const auto replaced = [&good](std::string_view from, std::string_view to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // `expected` is the start of the message. Cases that end in ": " leave the decoder's own wording
  // open, while the others spell out the rule that has to answer.
  const struct {
    const char* name;
    std::string payload;
    std::string expected;
  } cases[] = {
      {"valid", good, "ok"},
      {"unknown member", releasePayloadText(7, "1.4.0", R"(,"download":"https://publisher.test/x")"),
       "signed release file payload is invalid: "},
      {"two objects", good + good, "signed release file payload is invalid: expected one JSON object"},
      {"version 0", replaced(R"("version":7)", R"("version":0)"), "signed release file version is unsupported"},
      {"schema 2", replaced(R"("schemaVersion":1)", R"("schemaVersion":2)"), "signed release file version is unsupported"},
      {"fractional version", replaced(R"("version":7)", R"("version":7.0)"), "signed release file payload is invalid: "},
      {"time without zone", replaced("10:00:00Z", "10:00:00"), "signed release file timestamp is invalid"},
      {"a day and a second ahead", replaced("2026-12-30T10:00:00Z", "2027-01-03T00:00:01Z"), "signed release file timestamp is invalid"},
      {"exactly a day ahead", replaced("2026-12-30T10:00:00Z", "2027-01-03T00:00:00Z"), "ok"},
      {"two numbers", replaced(R"("1.4.0")", R"("1.4")"), "signed release file names an invalid launcher version"},
      {"four numbers", replaced(R"("1.4.0")", R"("1.4.0.1")"), "signed release file names an invalid launcher version"},
      {"leading zero", replaced(R"("1.4.0")", R"("1.04.0")"), "signed release file names an invalid launcher version"},
      {"suffix", replaced(R"("1.4.0")", R"("1.4.0-rc1")"), "signed release file names an invalid launcher version"},
      {"ten digits", replaced(R"("1.4.0")", R"("1.4.1234567890")"), "signed release file names an invalid launcher version"},
      {"plain http", replaced("https://publisher.test", "http://publisher.test"), "signed release file contains an untrusted notes URL"},
      {"other host", replaced("https://publisher.test", "https://publisher.test.evil"), "signed release file contains an untrusted notes URL"},
      {"explicit port", replaced("https://publisher.test", "https://publisher.test:443"), "signed release file contains an untrusted notes URL"},
      {"user", replaced("https://publisher.test", "https://me@publisher.test"), "signed release file contains an untrusted notes URL"},
      {"query", replaced("1.4.0.html", "1.4.0.html?x=1"), "signed release file contains an untrusted notes URL"},
      {"fragment", replaced("1.4.0.html", "1.4.0.html#top"), "signed release file contains an untrusted notes URL"},
      {"empty notes", replaced("https://publisher.test/lanvex/releases/1.4.0.html", ""), "signed release file contains an untrusted notes URL"},
      {"no platform", replaced(R"(["linux-amd64","windows-amd64"])", "[]"), "signed release file names invalid platforms"},
      {"unknown platform", replaced("windows-amd64", "windows-386"), "signed release file names invalid platforms"},
      {"repeated platform", replaced("windows-amd64", "linux-amd64"), "signed release file names invalid platforms"},
      {"platform not a text", replaced(R"("windows-amd64")", "1"), "signed release file payload is invalid: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every payload is signed with the key it is checked under, so a refusal comes from the
    // payload itself and not from the signature.
    const std::string message = messageOf(
        verifyReleaseEnvelope(testing::signedEnvelope(c.payload), testing::testCatalogKey(), "publisher.test", now));
    EXPECT_EQ(message.substr(0, c.expected.size()), c.expected) << message;
  }
}

// These cases fail before the payload is parsed, so the payload inside is a good one and the
// publication time plays no part.
TEST(ReleaseFile, EnvelopeFaultsNameTheReleaseFile) {
  const std::string payload = releasePayloadText(7);
  const Result<publisher::SigningKey> otherKey = publisher::SigningKey::generate();
  ASSERT_TRUE(otherKey);
  std::string tampered = testing::signedEnvelope(payload);
  // The text searched for is 10 characters long, so 12 past its start is the third character of
  // the Base64 value. Flipping its lowest bit may give another Base64 character or one outside the
  // alphabet, and different checks refuse the two; the case below therefore expects only the
  // common start of the message.
  tampered[tampered.find("payload\":\"") + 12] ^= 1;
  const struct {
    const char* name;
    std::string document;
    std::string expected;
  } cases[] = {
      {"empty", "", "release file is empty or too large"},
      {"over 64 KiB", std::string(65537, ' '), "release file is empty or too large"},
      {"not an envelope", "[]", "release file envelope is invalid: "},
      {"another key", testing::signedEnvelope(payload, *otherKey), "release file signature verification failed"},
      {"a changed payload", tampered, "release file "},
  };
  // The size case is one byte over the limit of 65536 and is refused before any decoding, while
  // "[]" is small enough to reach the envelope's decoder.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string message = messageOf(verifyReleaseEnvelope(c.document, testing::testCatalogKey(), "publisher.test"));
    EXPECT_EQ(message.substr(0, c.expected.size()), c.expected) << message;
  }
}

TEST(ReleaseFile, VersionsCompareAsNumbers) {
  EXPECT_EQ(parseLauncherVersion("0.1.0"), (LauncherVersion{0, 1, 0}));
  // The largest number a part can hold: nine digits, all of them 9.
  EXPECT_EQ(parseLauncherVersion("10.20.999999999"), (LauncherVersion{10, 20, 999999999}));
  // The dots fail in different ways: "1.2" runs out of them, "1..2" has an empty middle part, and
  // "1.2.3." leaves "3." for the last part. The sign, the trailing blank and the "v" fail the
  // digit check.
  for (const char* invalid : {"", "1", "1.2", "1.2.", ".1.2", "1..2", "1.2.3.", "01.2.3", "1.2.-3", "1.2.3 ", "v1.2.3"}) {
    EXPECT_FALSE(parseLauncherVersion(invalid)) << invalid;
  }
  // releaseNoticeFor does not validate, so only the fields it reads are set; this payload would
  // not pass validateRelease.
  ReleasePayload release;
  release.notesUrl = "https://publisher.test/notes";
  release.platforms = {"windows-amd64", "linux-amd64"};
  const struct {
    const char* offered;
    const char* own;
    const char* platform;
    bool notice;
  } cases[] = {
      {"0.10.0", "0.9.0", "linux-amd64", true},   // numbers, not texts: 10 > 9
      {"0.9.0", "0.10.0", "linux-amd64", false},
      {"1.0.0", "0.99.99", "windows-amd64", true},
      {"0.1.1", "0.1.0", "linux-amd64", true},
      {"0.1.0", "0.1.0", "linux-amd64", false},  // the same version is no news
      {"2.0.0", "0.1.0", "darwin-arm64", false},  // not built for this platform
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.offered) + " for " + c.own + " on " + c.platform);
    release.launcherVersion = c.offered;
    const std::optional<ReleaseNotice> notice = releaseNoticeFor(release, c.own, c.platform);
    EXPECT_EQ(notice.has_value(), c.notice);
    if (notice) EXPECT_EQ(*notice, (ReleaseNotice{c.offered, "https://publisher.test/notes"}));
  }
}

// GoogleTest builds a new fixture for each test, so a test starts with an empty folder and a
// publisher that serves nothing yet.
class ReleaseRetrieval : public ::testing::Test {
 protected:
  // Built anew on each call from the running publisher, whose port is part of the address.
  PublisherSettings settings() const {
    return {publisher.host(), testing::testCatalogKey(), "127.0.0.1:" + std::to_string(publisher.port()),
            publisher.caFile().string()};
  }
  // One full retrieval, as a launcher would make it. A failure to save the copy is not shown here,
  // so the tests compare the kept file as well.
  std::string read() const {
    const Result<VerifiedRelease> release = readVerifiedRelease(folder.path(), settings());
    return release ? "version " + std::to_string(release->payload.version) : release.error().message;
  }
  // The name is written out rather than taken from releaseCacheFileName, so a change to the
  // constant shows up here.
  std::filesystem::path kept() const { return folder.path() / "release.json"; }

  HttpsTestPublisher publisher;
  testing::TemporaryDirectory folder{"lanvex-release"};
};

// The order of the steps matters: the floor is unset, then 5, stays 5 through three refused
// downloads, moves to 6, and is lost with the damaged file.
TEST_F(ReleaseRetrieval, TheKeptCopyIsAFloorAndNeverAnOfflineNotice) {
  // With no kept copy and no download, the server's answer is the failure, and nothing is written.
  EXPECT_EQ(read(), "release file server returned 404 Not Found");
  EXPECT_FALSE(std::filesystem::exists(kept()));

  const std::string five = testing::signedEnvelope(releasePayloadText(5));
  publisher.publish(releaseTarget, five);
  EXPECT_EQ(read(), "version 5");
  // The whole envelope is kept, byte for byte, so that its signature can be checked again on the
  // next read.
  EXPECT_EQ(testing::contentsOf(kept()), five);

  // Correctly signed and offering a higher launcher version, yet refused: the floor compares the
  // file's own version, 4 against 5, not the launcher's.
  publisher.publish(releaseTarget, testing::signedEnvelope(releasePayloadText(4, "9.0.0")));
  EXPECT_EQ(read(), "release file version 4 is older than version 5, accepted earlier");
  EXPECT_EQ(testing::contentsOf(kept()), five);

  // Forged: whatever version it claims, it never passes and never moves the floor.
  const Result<publisher::SigningKey> forger = publisher::SigningKey::generate();
  ASSERT_TRUE(forger);
  publisher.publish(releaseTarget, testing::signedEnvelope(releasePayloadText(99, "9.0.0"), *forger));
  // The signature fails before the payload is parsed, so the 99 is never read or compared.
  EXPECT_EQ(read(), "release file signature verification failed");
  EXPECT_EQ(testing::contentsOf(kept()), five);

  // A publisher that cannot be reached: the kept copy is no notice of its own.
  publisher.publish(releaseTarget, testing::PublishedRoute{.status = 503});
  // Version 5 is still valid on disk, but the answer is the download's failure.
  EXPECT_EQ(read(), "release file server returned 503 Service Unavailable");

  const std::string six = testing::signedEnvelope(releasePayloadText(6));
  publisher.publish(releaseTarget, six);
  EXPECT_EQ(read(), "version 6");
  EXPECT_EQ(testing::contentsOf(kept()), six);

  // A kept copy that no longer verifies is no floor: a lower version is taken again.
  testing::writeFile(kept(), "damaged");
  // Version 5 would be refused against the 6 just accepted; it passes because the damaged copy
  // sets no floor.
  publisher.publish(releaseTarget, five);
  EXPECT_EQ(read(), "version 5");
}

}  // namespace
}  // namespace lanvex
