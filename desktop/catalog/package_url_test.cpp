#include "catalog/package_url.h"

#include <string>

#include <gtest/gtest.h>

#include "catalog/catalog.h"

namespace lanvex {
namespace {

std::string messageOf(const Status& status) { return status ? "ok" : status.error().message; }

// The plain form skips the parser, so it must hold nothing that the parser would judge otherwise:
// at its edges the rule answers exactly as the parser does.
TEST(PackageURL, ThePlainFormIsOneThatTheParserAccepts) {
  const struct {
    std::string url;
    std::string host;
    bool plain;
  } cases[] = {
      {"https://publisher.test/pow/catalog/v1/packages/lvx-1.4.2_linux-AMD64.tar.gz", "publisher.test", true},
      {"https://publisher.test/pow/catalog/v1/packages/", "publisher.test", true},
      {"https://publisher.test/pow/catalog/v1/packages/a//b/./c", "publisher.test", true},
      {"https://a-1.b2/pow/catalog/v1/packages/x", "a-1.b2", true},
      {"https://publisher.test/pow/catalog/v1/packages/a..b", "publisher.test", false},
      {"https://publisher.test/pow/catalog/v1/packages/a%20b", "publisher.test", false},
      {"https://publisher.test/pow/catalog/v1/packages/a~b", "publisher.test", false},
      {"https://publisher.test/pow/catalog/v1/packages/a?", "publisher.test", false},
      {"https://publisher.test/pow/catalog/v1/packages/a#", "publisher.test", false},
      {"https://publisher.test/pow/catalog/v1/packagesx", "publisher.test", false},
      {"HTTPS://publisher.test/pow/catalog/v1/packages/x", "publisher.test", false},
      {"https://publisher.test:443/pow/catalog/v1/packages/x", "publisher.test", false},
      // Hosts that the parser might rewrite, or that are not plain names.
      {"https://127.0.0.1/pow/catalog/v1/packages/x", "127.0.0.1", false},
      {"https://0x7f.1/pow/catalog/v1/packages/x", "0x7f.1", false},
      {"https://Publisher.test/pow/catalog/v1/packages/x", "Publisher.test", false},
      {"https://publisher.test./pow/catalog/v1/packages/x", "publisher.test.", false},
      {"https://a..b/pow/catalog/v1/packages/x", "a..b", false},
      {"https:///pow/catalog/v1/packages/x", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(isPlainPackageURL(c.url, c.host), c.plain);
    EXPECT_EQ(messageOf(validatePackageURL(c.url, c.host)), messageOf(checkPackageURLWithParser(c.url, c.host)));
    if (c.plain) {
      EXPECT_EQ(messageOf(checkPackageURLWithParser(c.url, c.host)), "ok");
    }
  }
}

}  // namespace
}  // namespace lanvex
