#include "install/package_download.h"

#include <fstream>
#include <sstream>


#include <gtest/gtest.h>

#include "support/file_helpers.h"
#include "support/https_test_publisher.h"
#include "support/temporary_directory.h"
#include "util/text.h"

namespace lanvex {
namespace {

using testing::contentsOf;
using testing::sha256Hex;

using testing::HttpsTestPublisher;
using testing::PublishedRoute;
using testing::TemporaryDirectory;

const std::string packageTarget = "/pow/catalog/v1/packages/lvx-linux-amd64.tar.gz";

class PackageDownload : public ::testing::Test {
 protected:
  PublisherSettings settings() const {
    return {publisher.host(), "", "127.0.0.1:" + std::to_string(publisher.port()), publisher.caFile().string()};
  }
  CatalogPackage packageFor(std::string_view bytes) const {
    return {publisher.url(packageTarget), sha256Hex(bytes), static_cast<std::int64_t>(bytes.size())};
  }
  std::vector<std::string> leftovers() const { return TemporaryDirectory::entriesStartingWith(directory.path(), ".download-"); }

  HttpsTestPublisher publisher;
  TemporaryDirectory directory{"lanvex-download"};
};

TEST_F(PackageDownload, AVerifiedPackageIsAPrivateFileInTheDirectory) {
  std::string bytes(300000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7919 % 251);
  // However the server marks the body's end, with or without a length.
  for (const auto framing : {testing::BodyFraming::contentLength, testing::BodyFraming::chunked,
                             testing::BodyFraming::closeDelimited}) {
    SCOPED_TRACE(static_cast<int>(framing));
    publisher.publish(packageTarget, {.status = 200, .body = bytes, .framing = framing});
    std::vector<std::pair<std::int64_t, std::int64_t>> reports;
    const auto downloaded = downloadPackage(settings(), directory.path(), packageFor(bytes),
                                            [&](std::int64_t received, std::int64_t total) { reports.emplace_back(received, total); });
    ASSERT_TRUE(downloaded) << downloaded.error().message;
    EXPECT_EQ(downloaded->parent_path(), directory.path());
    EXPECT_TRUE(downloaded->filename().string().starts_with(".download-"));
    EXPECT_EQ(contentsOf(*downloaded), bytes);
    if (testing::permissionBitsApply) {
      EXPECT_EQ(testing::modeOf(*downloaded), 0600u);
    }
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), std::make_pair(std::int64_t{300000}, std::int64_t{300000}));
    std::filesystem::remove(*downloaded);
  }
  EXPECT_EQ(publisher.requests().at(0).header("Accept"), "application/gzip, application/octet-stream");
}

TEST_F(PackageDownload, AOneBytePackageIsReportedOnce) {
  publisher.publish(packageTarget, "x");
  std::vector<std::pair<std::int64_t, std::int64_t>> reports;
  const auto downloaded = downloadPackage(settings(), directory.path(), packageFor("x"),
                                          [&](std::int64_t received, std::int64_t total) { reports.emplace_back(received, total); });
  ASSERT_TRUE(downloaded) << downloaded.error().message;
  EXPECT_EQ(reports, (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 1}}));
}

TEST_F(PackageDownload, ASlowBodyIsReportedAtMostEvery200Milliseconds) {
  const std::string bytes(10 * 1000, 's');
  publisher.publish(packageTarget, {.status = 200, .body = bytes, .pieceSize = 1000, .pieceDelay = std::chrono::milliseconds(60)});
  std::vector<std::int64_t> reports;
  const auto started = std::chrono::steady_clock::now();
  const auto downloaded = downloadPackage(settings(), directory.path(), packageFor(bytes),
                                          [&](std::int64_t received, std::int64_t total) {
                                            EXPECT_EQ(total, 10000);
                                            reports.push_back(received);
                                          });
  const auto elapsed = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(downloaded) << downloaded.error().message;
  // The first piece, at most one report per 200 ms after it, and the total at the end.
  ASSERT_GE(reports.size(), 2u);
  EXPECT_LT(reports.front(), 10000);
  EXPECT_EQ(reports.back(), 10000);
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  EXPECT_LE(reports.size(), 2u + static_cast<std::size_t>(elapsed / progressReportInterval));
}

TEST_F(PackageDownload, RefusalsLeaveNoFile) {
  const std::string bytes(10000, 'p');
  std::string changed = bytes;
  changed[5000] = 'q';
  const struct {
    std::string name;
    PublishedRoute route;
    std::string expected;
  } cases[] = {
      {"redirect", PublishedRoute::redirect("https://publisher.test/elsewhere"), "package redirects are not allowed"},
      {"404", {404, "gone"}, "package server returned 404 Not Found"},
      {"206", {206, bytes}, "package server returned 206 Partial Content"},
      {"declared size + 1", {.status = 200, .body = bytes + "x"}, "package response exceeds its signed size"},
      {"size + 10 undeclared", {.status = 200, .body = bytes + std::string(10, 'x'), .framing = testing::BodyFraming::closeDelimited},
       "package size does not match the signed catalog"},
      {"one byte short", {.status = 200, .body = bytes.substr(1)}, "package size does not match the signed catalog"},
      {"one byte changed", {.status = 200, .body = changed}, "package SHA-256 does not match the signed catalog"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    publisher.publish(packageTarget, c.route);
    const auto downloaded = downloadPackage(settings(), directory.path(), packageFor(bytes), {});
    ASSERT_FALSE(downloaded);
    EXPECT_EQ(downloaded.error().message, c.expected);
    EXPECT_TRUE(leftovers().empty());
  }
}

TEST_F(PackageDownload, AnUntrustedURLIsRefusedWithoutTraffic) {
  CatalogPackage package = packageFor("x");
  package.url = "https://publisher.test:8443/pow/catalog/v1/packages/x.tar.gz";
  const auto downloaded = downloadPackage(settings(), directory.path(), package, {});
  ASSERT_FALSE(downloaded);
  EXPECT_EQ(downloaded.error().message, "signed catalog contains an untrusted package URL");
  EXPECT_TRUE(publisher.requests().empty());
}

TEST(CopyWithProgress, ReportsTheFirstPieceThenEvery200MillisecondsAndTheTotal) {
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  std::vector<std::int64_t> reported;
  std::string written;
  CopyWithProgress copy([&](std::string_view piece) { written += piece; return Status{}; }, 10,
                    [&](std::int64_t received, std::int64_t) { reported.push_back(received); }, [&] { return now; });
  const std::pair<std::string, std::chrono::milliseconds> pieces[] = {
      {"a", std::chrono::milliseconds(0)},   {"bb", std::chrono::milliseconds(50)}, {"c", std::chrono::milliseconds(100)},
      {"d", std::chrono::milliseconds(60)},  {"ee", std::chrono::milliseconds(10)}, {"fff", std::chrono::milliseconds(10)},
  };
  for (const auto& [piece, wait] : pieces) {
    now += wait;
    ASSERT_TRUE(copy.write(piece));
  }
  // After 1 byte (first piece), after 5 (210 ms later), and at the total of 10.
  EXPECT_EQ(reported, (std::vector<std::int64_t>{1, 5, 10}));
  EXPECT_EQ(written, "abbcdeefff");
  EXPECT_EQ(copy.count(), 10);
}

TEST(DecodeSHA256, TakesExactly64HexadecimalDigits) {
  EXPECT_TRUE(decodeSHA256(std::string(64, 'a')));
  EXPECT_TRUE(decodeSHA256(std::string(64, 'F')));
  EXPECT_EQ((*decodeSHA256("0f" + std::string(62, '0')))[0], 0x0f);
  EXPECT_FALSE(decodeSHA256(std::string(63, 'a')));
  EXPECT_FALSE(decodeSHA256(std::string(65, 'a')));
  EXPECT_FALSE(decodeSHA256(std::string(63, 'a') + "g"));
}

}  // namespace
}  // namespace lanvex
