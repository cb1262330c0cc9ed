/*
 * Checks catalogue verification from the signed document down to single field rules, by comparing
 * error messages, with "ok" for success. The envelope tests go through verify(), which fixes the
 * key, host and clock, and so cover decoding, signature and validation together. The rule tests
 * skip the signing: expectRules builds a valid payload, lets a row change it and hands it straight
 * to validateCatalog. Package URLs are tested directly through validatePackageURL. Since messages
 * are compared in full, a change to their wording or to the order of the checks shows up here.
 */
#include "catalog/catalog.h"

#include <functional>

#include <gtest/gtest.h>

#include "support/catalog_fixture.h"
#include "util/base64.h"

namespace lanvex {
namespace {

using testing::signedEnvelope;
using testing::testCatalogKey;
using testing::testPublisherHost;
using testing::validPayload;

// The fixture's payloads are published at 2026-01-02T03:04:05Z; the clock reads a day later.
const auto published = std::chrono::sys_days{std::chrono::year{2026} / 1 / 2} + std::chrono::hours{3} +
                       std::chrono::minutes{4} + std::chrono::seconds{5};
// A fixed clock makes the limit on future timestamps exact. It reads 2026-01-03T03:04:05Z, and
// with 24 hours of tolerance the last time accepted is 2026-01-04T03:04:05Z, whatever day the
// tests run on.
const std::chrono::system_clock::time_point aDayLater = published + std::chrono::hours{24};

// The key is a parameter so that the table of faults can pass an empty, short or undecodable one;
// the host and the clock are the same for each document.
Result<CatalogPayload> verify(std::string_view document, const std::string& key = testCatalogKey()) {
  return verifyCatalogEnvelope(document, key, testPublisherHost, aDayLater);
}

std::string messageOf(const Result<CatalogPayload>& result) { return result ? "ok" : result.error().message; }
std::string messageOf(const Status& status) { return status ? "ok" : status.error().message; }

TEST(CatalogEnvelope, AValidEnvelopeGivesThePayloadAsSigned) {
  const CatalogPayload payload = validPayload(2, 7);
  // Encoding, signing, verifying and decoding must bring back an equal record, so a field that is
  // left out of the decoder's bindings but compared by the payload's equality would be noticed
  // here.
  const Result<CatalogPayload> verified = verify(signedEnvelope(publisher::encodeCatalogPayload(payload)));
  ASSERT_TRUE(verified) << verified.error().message;
  EXPECT_EQ(*verified, payload);
}

// The document's limit includes its last byte: padded to exactly catalogDocumentLimit it passes,
// and one more space is refused by size before any JSON is read.
TEST(CatalogEnvelope, SizeBoundsOfTheDocument) {
  const std::string envelope = signedEnvelope(publisher::encodeCatalogPayload(validPayload()));
  // Trailing white space is part of the document and allowed after the object.
  const std::string atLimit = envelope + std::string(catalogDocumentLimit - envelope.size(), ' ');
  EXPECT_EQ(messageOf(verify(atLimit)), "ok");
  EXPECT_EQ(messageOf(verify(atLimit + " ")), "catalog is empty or too large");
  EXPECT_EQ(messageOf(verify("")), "catalog is empty or too large");
}

TEST(CatalogEnvelope, FaultsAreReportedInTheirOrder) {
  const std::string payload = publisher::encodeCatalogPayload(validPayload());
  const std::string good = signedEnvelope(payload);
  const std::string payloadText = encodeBase64(payload);
  std::string flippedPayload = payload;
  // Flipping one bit keeps the length and stays encodable as Base64, so the earlier checks pass
  // and the signature check has to notice the change.
  flippedPayload[10] ^= 1;
  std::string signature = *testing::testSigningKey().sign(payload);
  std::string flippedSignature = signature;
  flippedSignature[0] ^= 1;
  // Writes the envelope by hand so that damaged fields can be put in it. The fields go in without
  // escaping, which the line break row uses: its backslash sequences are JSON escapes that the
  // reader turns into a real carriage return and line feed inside the Base64 text.
  const auto envelopeWith = [&](std::string_view payloadField, std::string_view signatureField) {
    return R"({"schemaVersion":1,"payload":")" + std::string(payloadField) + R"(","signature":")" +
           std::string(signatureField) + "\"}";
  };
  const Result<publisher::SigningKey> otherKey = publisher::SigningKey::fromSeed(std::string(32, '\x07'));

  // Several rows hold more than one fault, and the expected message shows which check comes first.
  // With schema 2 the payload and signature are empty as well, yet the version is reported; an
  // empty payload is reported before its signature is tried. The short key keeps 40 Base64
  // characters, or 30 bytes, and adds one more byte, so it decodes cleanly to 31 bytes and fails
  // on length alone. The undecodable key has the usual 44 characters, so it fails on its alphabet
  // instead.
  const struct {
    std::string name;
    std::string document;
    std::string key;
    std::string expected;
  } cases[] = {
      {"fourth key", R"({"schemaVersion":1,"payload":"","signature":"","extra":1})", testCatalogKey(),
       R"(catalog envelope is invalid: unknown field "extra")"},
      {"two objects", good + good, testCatalogKey(), "catalog envelope is invalid: expected one JSON object"},
      {"not JSON", "catalog", testCatalogKey(), "catalog envelope is invalid: invalid JSON: syntax error"},
      {"schema 2", R"({"schemaVersion":2,"payload":"","signature":""})", testCatalogKey(),
       "catalog envelope version is unsupported"},
      {"empty key", good, "", "the app contains an invalid catalog public key"},
      {"short key", good, testCatalogKey().substr(0, 40) + "AA==", "the app contains an invalid catalog public key"},
      {"key not Base64", good, std::string(43, '*') + "=", "the app contains an invalid catalog public key"},
      {"payload not Base64", envelopeWith("e30", encodeBase64(signature)), testCatalogKey(), "catalog payload is invalid"},
      {"empty payload", envelopeWith("", encodeBase64(signature)), testCatalogKey(), "catalog payload is invalid"},
      {"one payload byte changed", envelopeWith(encodeBase64(flippedPayload), encodeBase64(signature)), testCatalogKey(),
       "catalog signature verification failed"},
      {"one signature byte changed", envelopeWith(payloadText, encodeBase64(flippedSignature)), testCatalogKey(),
       "catalog signature verification failed"},
      {"63-byte signature", envelopeWith(payloadText, encodeBase64(signature.substr(0, 63))), testCatalogKey(),
       "catalog signature verification failed"},
      {"signature not Base64", envelopeWith(payloadText, "!!"), testCatalogKey(), "catalog signature verification failed"},
      {"another key's signature", signedEnvelope(payload, *otherKey), testCatalogKey(),
       "catalog signature verification failed"},
      {"line breaks inside the Base64", envelopeWith(payloadText.substr(0, 8) + "\\r\\n" + payloadText.substr(8),
                                                     encodeBase64(signature)),
       testCatalogKey(), "ok"},
      {"trailing white space", good + " \t\r\n", testCatalogKey(), "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(messageOf(verify(c.document, c.key)), c.expected);
  }
}

TEST(CatalogEnvelope, SignedPayloadIsReadStrictly) {
  std::string unknownInChain = publisher::encodeCatalogPayload(validPayload(1));
  // Replaces just the opening quote of "id" with a whole extra member that ends in a quote, so the
  // original key follows intact and the JSON stays well formed. The text is signed after the edit,
  // which leaves the strict reader as the one to refuse it.
  unknownInChain.replace(unknownInChain.find(R"("id")"), 1, R"("nickname":"x",")");
  EXPECT_EQ(messageOf(verify(signedEnvelope(unknownInChain))), R"(signed catalog payload is invalid: unknown field "nickname")");
  // The second object is inside the signed bytes, so a good signature does not excuse trailing
  // data in the payload.
  EXPECT_EQ(messageOf(verify(signedEnvelope(publisher::encodeCatalogPayload(validPayload()) + "{}"))),
            "signed catalog payload is invalid: expected one JSON object");
  // 1.0 equals a whole number but is not written as one, and the reader does not convert it.
  EXPECT_EQ(messageOf(verify(signedEnvelope(R"({"schemaVersion":1,"version":1.0})"))),
            R"(signed catalog payload is invalid: number out of range or not an integer for field "version" of type uint64)");
  // Validation's own message comes through unchanged.
  EXPECT_EQ(messageOf(verify(signedEnvelope(publisher::encodeCatalogPayload(validPayload(1, 0))))), "signed catalog version is unsupported");
  // Keys match in any letter case, and a repeated key takes its last value.
  EXPECT_EQ(messageOf(verify(signedEnvelope(R"({"SCHEMAVERSION":1,"version":0,"version":3,"generatedAt":"2026-01-01T00:00:00Z"})"))),
            "ok");
}

// One row of a rule table: `change` is applied to a payload that is valid before it, so the
// expected message can be put down to that change.
struct RuleCase {
  std::string name;
  std::function<void(CatalogPayload&)> change;
  std::string expected;
};

void expectRules(const std::vector<RuleCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each row, so that changes do not add up. It has two chains because the
    // duplicate rule needs a second one; most rows alter chains[1], whose ticker T0001 appears in
    // the expected messages.
    CatalogPayload payload = validPayload(2);
    c.change(payload);
    EXPECT_EQ(messageOf(validateCatalog(payload, testPublisherHost, aDayLater)), c.expected);
  }
}

// The time rows sit on both sides of the limit given by aDayLater. 05:04:05+02:00 is 03:04:05Z,
// exactly on it, so it passes, while a microsecond more is refused, which shows that fractions are
// not cut off before comparing. There is no limit into the past: a timestamp from 1999 passes. The
// chain count is accepted up to and including 1000, and an empty list is valid.
TEST(CatalogRules, VersionTimeAndChainCount) {
  expectRules({
      {"valid", [](CatalogPayload&) {}, "ok"},
      {"version 0", [](CatalogPayload& p) { p.version = 0; }, "signed catalog version is unsupported"},
      {"schema 2", [](CatalogPayload& p) { p.schemaVersion = 2; }, "signed catalog version is unsupported"},
      {"exactly 24 hours ahead", [](CatalogPayload& p) { p.generatedAt = "2026-01-04T03:04:05Z"; }, "ok"},
      {"24 hours and a second ahead", [](CatalogPayload& p) { p.generatedAt = "2026-01-04T03:04:06Z"; },
       "signed catalog timestamp is invalid"},
      {"24 hours ahead and a fraction", [](CatalogPayload& p) { p.generatedAt = "2026-01-04T03:04:05.000001Z"; },
       "signed catalog timestamp is invalid"},
      {"offset", [](CatalogPayload& p) { p.generatedAt = "2026-01-04T05:04:05+02:00"; }, "ok"},
      {"years ago", [](CatalogPayload& p) { p.generatedAt = "1999-12-31T23:59:59.5-01:30"; }, "ok"},
      {"lower-case t", [](CatalogPayload& p) { p.generatedAt = "2026-01-02t03:04:05Z"; }, "signed catalog timestamp is invalid"},
      {"no zone", [](CatalogPayload& p) { p.generatedAt = "2026-01-02T03:04:05"; }, "signed catalog timestamp is invalid"},
      {"30 February", [](CatalogPayload& p) { p.generatedAt = "2024-02-30T03:04:05Z"; }, "signed catalog timestamp is invalid"},
      {"empty", [](CatalogPayload& p) { p.generatedAt.clear(); }, "signed catalog timestamp is invalid"},
      {"no chains", [](CatalogPayload& p) { p.chains.clear(); }, "ok"},
      {"1000 chains", [](CatalogPayload& p) { p = validPayload(1000); }, "ok"},
      {"1001 chains", [](CatalogPayload& p) { p = validPayload(1001); }, "signed catalog contains too many chains"},
  });
}

// Covers one chain's fields, grouped by the message they lead to. Tickers must be unique but ids
// need not be, as the row with a shared id shows. A description that is too long is reported as
// availability data, not as presentation data, so the grouping of the messages does not follow the
// look of the fields.
TEST(CatalogRules, ChainIdentityPresentationAndAvailability) {
  const std::string identity = "signed catalog contains an invalid or duplicate chain identity";
  const std::string presentation = "signed catalog contains invalid presentation data for T0001";
  const std::string availability = "signed catalog contains invalid availability data for T0001";
  // Name lengths count bytes of UTF-8, not characters: "é" takes two, so 24 of them make 48 and
  // pass, while 25 make 50 and fail. The row with a 12-character ticker replaces the whole chain
  // through validChain, because the mobile wallet URL contains the ticker in lower case and would
  // no longer match if the ticker alone were changed.
  expectRules({
      {"duplicate ticker", [](CatalogPayload& p) { p.chains[1].ticker = p.chains[0].ticker; }, identity},
      {"same id, other tickers", [](CatalogPayload& p) { p.chains[1].id = p.chains[0].id; }, "ok"},
      {"id in upper case", [](CatalogPayload& p) { p.chains[1].id = "0123456789ABCDEF"; }, identity},
      {"one-letter ticker", [](CatalogPayload& p) { p.chains[1].ticker = "A"; }, identity},
      {"13-character ticker", [](CatalogPayload& p) { p.chains[1].ticker = "ABCDEFGHIJKLM"; }, identity},
      {"12-character ticker", [](CatalogPayload& p) { p.chains[1] = testing::validChain("ABCDEFGHIJKL"); }, "ok"},
      {"ticker starting with a digit", [](CatalogPayload& p) { p.chains[1].ticker = "1AB"; }, identity},
      {"ticker with a lower-case letter", [](CatalogPayload& p) { p.chains[1].ticker = "AbC"; }, identity},
      {"leading space", [](CatalogPayload& p) { p.chains[1].name = " Name"; }, presentation},
      {"trailing ideographic space", [](CatalogPayload& p) { p.chains[1].name = "Name\u3000"; }, presentation},
      {"1-byte name", [](CatalogPayload& p) { p.chains[1].name = "N"; }, presentation},
      {"48-byte name", [](CatalogPayload& p) { p.chains[1].name = std::string(48, 'n'); }, "ok"},
      {"49-byte name", [](CatalogPayload& p) { p.chains[1].name = std::string(49, 'n'); }, presentation},
      {"24 two-byte characters", [](CatalogPayload& p) { p.chains[1].name.clear(); for (int i = 0; i < 24; ++i) p.chains[1].name += "é"; }, "ok"},
      {"25 two-byte characters", [](CatalogPayload& p) { p.chains[1].name.clear(); for (int i = 0; i < 25; ++i) p.chains[1].name += "é"; }, presentation},
      {"colour without #", [](CatalogPayload& p) { p.chains[1].color = "123456"; }, presentation},
      {"240-byte description", [](CatalogPayload& p) { p.chains[1].description = std::string(240, 'd'); }, "ok"},
      {"241-byte description", [](CatalogPayload& p) { p.chains[1].description = std::string(241, 'd'); }, availability},
      {"status Live", [](CatalogPayload& p) { p.chains[1].status = "Live"; }, availability},
      {"status handed-off", [](CatalogPayload& p) { p.chains[1].status = "handed-off"; }, "ok"},
      {"mobile URL without the final slash", [](CatalogPayload& p) { p.chains[1].mobileWalletUrl.pop_back(); },
       "signed catalog contains an invalid mobile wallet URL for T0001"},
      {"mobile URL with the ticker in upper case",
       [](CatalogPayload& p) { p.chains[1].mobileWalletUrl = "https://publisher.test/pow/T0001/mine/"; },
       "signed catalog contains an invalid mobile wallet URL for T0001"},
  });
}

TEST(CatalogRules, Packages) {
  const std::string invalid = "signed catalog contains an invalid package for T0001";
  // Returns a reference into the payload, so that a row can spoil one member of a package that is
  // otherwise valid.
  const auto package = [](CatalogPayload& p) -> CatalogPackage& { return p.chains[1].packages[std::string(platformKey)]; };
  // The size limit is inclusive: 750 × 1,048,576 is 786,432,000 bytes, which passes, and one byte
  // more is refused. A size of 0 is refused too. A chain without packages is valid, but a package
  // under an unsupported platform key fails even when the package itself is good.
  expectRules({
      {"no packages", [](CatalogPayload& p) { p.chains[1].packages.clear(); }, "ok"},
      {"every platform key",
       [&](CatalogPayload& p) {
         // A copy, not a reference: the loop adds entries to the same map and should not read its
         // source from there.
         const CatalogPackage one = package(p);
         for (const char* key : {"darwin-amd64", "darwin-arm64", "windows-amd64", "windows-arm64", "linux-amd64", "linux-arm64"})
           p.chains[1].packages[key] = one;
       },
       "ok"},
      {"linux-386", [&](CatalogPayload& p) { p.chains[1].packages["linux-386"] = package(p); },
       "signed catalog contains an unsupported platform for T0001"},
      {"freebsd-amd64", [&](CatalogPayload& p) { p.chains[1].packages["freebsd-amd64"] = package(p); },
       "signed catalog contains an unsupported platform for T0001"},
      {"size 0", [&](CatalogPayload& p) { package(p).size = 0; }, invalid},
      {"size 750 MiB", [&](CatalogPayload& p) { package(p).size = 786432000; }, "ok"},
      {"size 750 MiB + 1", [&](CatalogPayload& p) { package(p).size = 786432001; }, invalid},
      {"upper-case SHA-256", [&](CatalogPayload& p) { package(p).sha256 = std::string(64, 'A'); }, invalid},
      {"untrusted URL", [&](CatalogPayload& p) { package(p).url = "http://publisher.test/pow/catalog/v1/packages/x"; },
       "signed catalog contains an untrusted package URL"},
  });
}

// Two messages divide the cases. `untrusted` covers the scheme, host, user, port, query, fragment
// and malformed text; `badPath` covers an address that passes those checks but points outside the
// packages directory or contains "..".
TEST(CatalogRules, PackageURLs) {
  const std::string untrusted = "signed catalog contains an untrusted package URL";
  const std::string badPath = "signed catalog package path is invalid";
  // The scheme may be in any letter case, but the host must match exactly, and even the default
  // port 443 or an empty port is refused. A percent sign needs two hexadecimal digits after it, so
  // "%20" passes while "%zz", "%4" and a bare "%" do not. Two dots are refused anywhere in the
  // path, even within a file name such as "lvx..tar.gz", whereas a "./" segment is accepted. The
  // row with a zero byte passes an explicit length, because a string built from the literal alone
  // would end at that byte.
  const struct {
    std::string url;
    std::string expected;
  } cases[] = {
      {"https://publisher.test/pow/catalog/v1/packages/lvx-1.tar.gz", "ok"},
      {"HTTPS://publisher.test/pow/catalog/v1/packages/lvx-1.tar.gz", "ok"},
      {"https://publisher.test/pow/catalog/v1/packages/a%20b.tar.gz", "ok"},
      {"https://publisher.test/pow/catalog/v1/packages/a%zz.tar.gz", untrusted},
      {"https://publisher.test/pow/catalog/v1/packages/a%4", untrusted},
      {"https://publisher.test/pow/catalog/v1/packages/a%", untrusted},
      {"http://publisher.test/pow/catalog/v1/packages/lvx-1.tar.gz", untrusted},
      {"https://publisher.test:443/pow/catalog/v1/packages/lvx-1.tar.gz", untrusted},
      {"https://publisher.test:/pow/catalog/v1/packages/lvx-1.tar.gz", untrusted},
      {"https://other.test/pow/catalog/v1/packages/lvx-1.tar.gz", untrusted},
      {"https://PUBLISHER.test/pow/catalog/v1/packages/lvx-1.tar.gz", untrusted},
      {"https://publisher.test.evil/pow/catalog/v1/packages/lvx-1.tar.gz", untrusted},
      {"https://user@publisher.test/pow/catalog/v1/packages/lvx-1.tar.gz", untrusted},
      {"https://@publisher.test/pow/catalog/v1/packages/lvx-1.tar.gz", untrusted},
      {"https://user:pw@publisher.test/pow/catalog/v1/packages/lvx-1.tar.gz", untrusted},
      {"https://publisher.test/pow/catalog/v1/packages/lvx-1.tar.gz?v=1", untrusted},
      {"https://publisher.test/pow/catalog/v1/packages/lvx-1.tar.gz#top", untrusted},
      {"//publisher.test/pow/catalog/v1/packages/lvx-1.tar.gz", untrusted},
      {"https:/publisher.test/pow/catalog/v1/packages/lvx-1.tar.gz", untrusted},
      {"https:///publisher.test/pow/catalog/v1/packages/lvx-1.tar.gz", untrusted},
      {"https:publisher.test/pow/catalog/v1/packages/lvx-1.tar.gz", untrusted},
      {"https:/publisher.test/pow/catalog/v1/packages/x//a@b://publisher.test/y", untrusted},
      {"publisher.test/pow/catalog/v1/packages/lvx-1.tar.gz", untrusted},
      {"", untrusted},
      {std::string("https://publisher.test/pow/catalog/v1/packages/a\0b", 51), untrusted},
      {"https://publisher.test/pow/catalog/v1/other/lvx-1.tar.gz", badPath},
      {"https://publisher.test/pow/catalog/v1/packages", badPath},
      {"https://publisher.test/", badPath},
      {"https://publisher.test/pow/catalog/v1/packages/../../../etc/passwd", badPath},
      {"https://publisher.test/pow/catalog/v1/packages/x/../lvx.tar.gz", badPath},
      {"https://publisher.test/pow/catalog/v1/packages/lvx..tar.gz", badPath},
      {"https://publisher.test/pow/catalog/v1/packages/./lvx.tar.gz", "ok"},
      // An empty fragment carries nothing and the parser drops it; an empty query it keeps.
      {"https://publisher.test/pow/catalog/v1/packages/lvx.tar.gz#", "ok"},
      {"https://publisher.test/pow/catalog/v1/packages/lvx.tar.gz?", untrusted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // Called without a payload around it, so the answer depends on the URL and the host alone.
    EXPECT_EQ(messageOf(validatePackageURL(c.url, testPublisherHost)), c.expected);
  }
}

}  // namespace
}  // namespace lanvex
