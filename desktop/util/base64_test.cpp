#include "util/base64.h"

#include <gtest/gtest.h>

namespace lanvex {
namespace {

TEST(Base64, DecodesOnlyExactStandardText) {
  const struct {
    std::string text;
    std::optional<std::string> bytes;
  } cases[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9v\r\nYmFy", "foobar"},
      {"Z\ng=\r\n=", "f"},
      {"+/+/", "\xfb\xff\xbf"},
      {"Zh==", "f"},  // unused low bits are ignored
      {"Zg", std::nullopt},
      {"Zg=", std::nullopt},
      {"Zg===", std::nullopt},
      {"Z===", std::nullopt},
      {"====", std::nullopt},
      {"Zg==Zg==", std::nullopt},
      {"Zm9v ", std::nullopt},
      {"Zm9v\t", std::nullopt},
      {"-_-_", std::nullopt},
      {"Zm9", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(decodeBase64(c.text), c.bytes);
  }
}

TEST(Base64, EncodingRoundTrips) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) {
    bytes += static_cast<char>(i);
    EXPECT_EQ(decodeBase64(encodeBase64(bytes)), bytes);
  }
  EXPECT_EQ(encodeBase64("foob"), "Zm9vYg==");
}

}  // namespace
}  // namespace lanvex
