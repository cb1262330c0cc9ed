#include "platform/url_opener.h"

#include <gtest/gtest.h>

namespace lanvex {
namespace {

TEST(FileUrl, KeepsOnlyWhatNoHandlerReadsOtherwise) {
  struct Case {
    const char* host;
    const char* path;
    const char* url;
  };
  const Case cases[] = {
      {"", "/home/u/.config/Lanvex/dashboard.html", "file:///home/u/.config/Lanvex/dashboard.html"},
      {"", "/C:/Users/u/AppData/Lanvex/dashboard.html", "file:///C:/Users/u/AppData/Lanvex/dashboard.html"},
      {"server", "/share/Lanvex/dashboard.html", "file://server/share/Lanvex/dashboard.html"},
      {"", "/a b/\"q\"/50%/#x?y&z'", "file:///a%20b/%22q%22/50%25/%23x%3Fy%26z%27"},
      {"", "/~u/-_./\\", "file:///~u/-_./%5C"},
      // UTF-8 bytes, one escape each.
      {"", "/Jos\xC3\xA9/\xE2\x82\xAC", "file:///Jos%C3%A9/%E2%82%AC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(fileUrl(c.host, c.path), c.url);
  }
}

}  // namespace
}  // namespace lanvex
