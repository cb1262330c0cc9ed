/*
 * Runs requests through a whole route set, from the pick to the chosen handler, and checks which
 * handler or router answer comes out. Named handlers write their own name as the body, so a case
 * can tell which route was taken. A second test looks just at the mayBlock flag and runs no
 * handler.
 */
#include "http/router.h"

#include <gtest/gtest.h>

namespace lanvex::http {
namespace {

// Answers the request as the server does: with the handler that the route set picks.
Response serve(const RouteSet& routes, Request& request) {
  Response response;
  (*routes.pick(request).handler)(request, response);
  return response;
}

// A wrapper like the dashboard's security wrappers, which marks every answer it was in front of.
Handler marking(Handler next) {
  return [next = std::move(next)](Request& request, Response& response) {
    response.setHeader("X-Wrapped", "yes");
    next(request, response);
  };
}

// Has POST paths beside the "/" route, so that a GET to a path registered for POST alone can fall
// through to the page.
Router chainLikeRouter() {
  const auto named = [](std::string name) {
    return [name](Request&, Response& response) { response.body = name; };
  };
  Router router;
  router.handle("GET", "/", named("page"))
      .handle("GET", "/app.js", named("script"))
      .handle("GET", "/api/status", named("status"))
      .handle("POST", "/api/wallet/open", named("open"))
      .handle("POST", "/api/shutdown", named("shutdown"));
  return router;
}

struct Case {
  const char* method;
  const char* path;
  const char* query;
  int status;
  const char* expected;  // the handler's name, Location for 301, Allow for 405
};

TEST(Router, RoutingRules) {
  // GET on "/api/shutdown" matches no GET route there and falls to the page, while DELETE on it
  // gets 405. "/api/%73tatus" decodes to "/api/status", which is clean, so it is served without a
  // redirect; "/%2e%2e/app.js" decodes to "/../app.js" and is redirected.
  const Case cases[] = {
      {"GET", "/", "", 200, "page"},
      {"HEAD", "/app.js", "", 200, "script"},
      {"GET", "/api/status", "", 200, "status"},
      {"HEAD", "/api/status", "", 200, "status"},
      {"POST", "/api/shutdown", "", 200, "shutdown"},
      {"GET", "/favicon.ico", "", 200, "page"},
      {"GET", "/api/other", "", 200, "page"},
      {"GET", "/api/shutdown", "", 200, "page"},
      {"HEAD", "/api/wallet/open", "", 200, "page"},
      {"GET", "/api/status/", "", 200, "page"},
      {"GET", "/api/%73tatus", "", 200, "status"},
      {"POST", "/api/status", "", 405, "GET, HEAD"},
      {"POST", "/", "", 405, "GET, HEAD"},
      {"PUT", "/app.js", "", 405, "GET, HEAD"},
      {"BREW", "/nowhere", "", 405, "GET, HEAD"},
      {"DELETE", "/api/shutdown", "", 405, "GET, HEAD, POST"},
      {"get", "/api/status", "", 405, "GET, HEAD"},
      {"GET", "//app.js", "", 301, "/app.js"},
      {"GET", "/a/../app.js", "v=1&w", 301, "/app.js?v=1&w"},
      {"POST", "/api/./shutdown", "", 301, "/api/shutdown"},
      {"GET", "/x//y/", "", 301, "/x/y/"},
      {"GET", "/%2e%2e/app.js", "", 301, "/app.js"},
      {"GET", "/a b/../c d", "", 301, "/c%20d"},
      {"GET", "", "", 301, "/"},
  };
  const RouteSet routes = routeSet(chainLikeRouter(), marking);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    Request request;
    request.method = c.method;
    request.path = c.path;
    // Held without its "?", which the redirect has to put back: "v=1&w" ends up as
    // "/app.js?v=1&w".
    request.query = c.query;
    const Response response = serve(routes, request);
    EXPECT_EQ(response.status, c.status);
    // The router's own answers as much as the routes'.
    EXPECT_EQ(response.header("X-Wrapped"), "yes");
    // Picks the field that carries the result for this status. The view points into the response,
    // which lives until the end of the loop pass.
    const std::string_view shown = c.status == 301   ? response.header("Location")
                                   : c.status == 405 ? response.header("Allow")
                                                     : std::string_view(response.body);
    EXPECT_EQ(shown, c.expected);
  }
}

TEST(Router, OnlyRequestsThatReachABlockingRouteMayBlock) {
  const auto nothing = [](Request&, Response&) {};
  Router router;
  // The POST route keeps the default, mayBlock. The same path still gives false when the page or
  // the router itself answers it, because the flag belongs to the route found and not to the path.
  router.handle("GET", "/", nothing, Blocking::never)
      .handle("GET", "/api/status", nothing, Blocking::never)
      .handle("POST", "/api/wallet/open", nothing);
  // The wrapper passes handlers through unchanged, as the flag is all that is read here.
  const RouteSet routes = routeSet(std::move(router), [](Handler next) { return next; });
  const struct {
    const char* method;
    const char* path;
    bool mayBlock;
  } cases[] = {
      {"POST", "/api/wallet/open", true},
      {"POST", "/api/%77allet/open", true},
      {"GET", "/api/status", false},
      {"HEAD", "/api/status", false},
      {"GET", "/favicon.ico", false},   // the page's catch-all
      {"GET", "/api/wallet/open", false},  // the page's catch-all
      {"PUT", "/api/wallet/open", false},  // 405 from the router itself
      {"POST", "/api//wallet/open", false},  // a redirect to the clean form
      {"POST", "/api/%zz", false},           // a path that cannot be decoded
  };
  for (const auto& c : cases) {
    Request request;
    request.method = c.method;
    request.path = c.path;
    EXPECT_EQ(routes.pick(request).mayBlock, c.mayBlock) << c.method << " " << c.path;
  }
}

}  // namespace
}  // namespace lanvex::http
