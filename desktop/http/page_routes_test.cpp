/*
 * Checks the page routes against the files really embedded in the build, so a new file is covered
 * without a change here. Requests go straight from the route set to the handler, with no server
 * and no security wrapper. The last test reads the page and its scripts as text to find imports
 * that have no embedded file.
 */
#include "http/page_routes.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "http/embedded_files.h"

namespace lanvex::http {
namespace {

// Also expects every picked handler to be marked as never blocking, the fallback for unknown paths
// included.
Response get(const RouteSet& routes, const std::string& path) {
  Request request;
  request.method = "GET";
  request.path = path;
  const Dispatch picked = routes.pick(request);
  EXPECT_FALSE(picked.mayBlock) << path;
  Response response;
  (*picked.handler)(request, response);
  return response;
}

RouteSet pageRoutes() {
  Router router;
  handlePageFiles(router);
  // The wrapper hands each handler back unchanged, so only the routes themselves are tested.
  return routeSet(std::move(router), [](Handler next) { return next; });
}

TEST(PageRoutes, EveryEmbeddedFileIsServedAtItsNameWithItsType) {
  const RouteSet routes = pageRoutes();
  // Without a minimum, an empty table would let the loop below pass without checking anything.
  ASSERT_GE(embeddedFiles().size(), 3u);
  for (const EmbeddedFile& file : embeddedFiles()) {
    SCOPED_TRACE(file.name);
    ASSERT_TRUE(file.name.starts_with("ui/"));
    const std::string path = file.name == "ui/index.html" ? "/" : "/" + std::string(file.name.substr(3));
    const Response response = get(routes, path);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, file.bytes);
    EXPECT_EQ(response.header("Content-Type"), pageFileContentType(file.name));
  }
  // Any other GET is the page.
  EXPECT_EQ(get(routes, "/missing.js").body, *embeddedFile("ui/index.html"));
}

TEST(PageRoutes, ContentTypesByEnding) {
  EXPECT_EQ(pageFileContentType("ui/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(pageFileContentType("ui/app.css"), "text/css; charset=utf-8");
  // Module scripts run only when served with a JavaScript type.
  EXPECT_EQ(pageFileContentType("ui/poll.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(pageFileContentType("ui/notes.txt"), "application/octet-stream");
}

// A module that one of the scripts imports and the build left out would stop the whole page; so
// would the entry missing from the page.
TEST(PageRoutes, EveryImportedModuleIsEmbedded) {
  const std::string index(*embeddedFile("ui/index.html"));
  EXPECT_NE(index.find("<script type=\"module\" src=\"/app.js\"></script>"), std::string::npos);
  // For a line such as import { x } from "./poll.js"; the group captures poll.js. The part before
  // "from" may span several lines, as it excludes only semicolons.
  const std::regex importFrom(R"re(^import [^;]* from "\./([a-z_]+\.js)";$)re", std::regex::multiline);
  int imports = 0;
  for (const EmbeddedFile& file : embeddedFiles()) {
    if (!file.name.ends_with(".js")) continue;
    // The match iterators point into this string, so it has to outlive the loop.
    const std::string text(file.bytes);
    for (auto match = std::sregex_iterator(text.begin(), text.end(), importFrom); match != std::sregex_iterator(); ++match) {
      SCOPED_TRACE(std::string(file.name) + " imports " + (*match)[1].str());
      EXPECT_TRUE(embeddedFile("ui/" + (*match)[1].str()).has_value());
      ++imports;
    }
  }
  // Fails when the pattern no longer matches the way the scripts write their imports.
  EXPECT_GT(imports, 0);
}

}  // namespace
}  // namespace lanvex::http
