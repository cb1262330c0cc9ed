/*
 * Compares what serveEmbedded answers with the files in the build's embedding directory, and
 * checks the plain refusal for an unknown name.
 */
#include "http/responses.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace lanvex::http {
namespace {

// The copies the build embeds (the script gets the publisher's host written into it).
std::string embeddedCopy(const std::string& name) {
  // Binary mode keeps line ends as they are, so the comparison is byte for byte.
  std::ifstream in(std::string(LANVEX_EMBEDDED_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ServeEmbedded, ServesTheFilesExactBytes) {
  for (const char* name : {"ui/index.html", "ui/app.js", "ui/app.css"}) {
    SCOPED_TRACE(name);
    Response response;
    serveEmbedded(response, name, "text/x-test");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.header("Content-Type"), "text/x-test");
    const std::string expected = embeddedCopy(name);
    // A file that cannot be opened reads as empty, so this stops the test rather than comparing
    // against nothing.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(response.body, expected);
  }
}

TEST(ServeEmbedded, MissingFileIsAPlainNotFound) {
  Response response;
  serveEmbedded(response, "ui/missing.js", "text/javascript; charset=utf-8");
  EXPECT_EQ(response.status, 404);
  EXPECT_EQ(response.body, "not found\n");
  EXPECT_EQ(response.header("Content-Type"), "text/plain; charset=utf-8");
}

}  // namespace
}  // namespace lanvex::http
