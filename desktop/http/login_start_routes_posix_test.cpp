/*
 * Exercises the login-start routes without a socket: a request is built by hand, the route set
 * picks its handler, and the test reads the response that handler filled. The handlers sit behind
 * the manager dashboard's wrapper and token check, so refusals by those layers are seen as well.
 * XDG_CONFIG_HOME points into a temporary directory while the fixture lives, so the desktop entry
 * is written and looked for there.
 */
#include "http/login_start_routes.h"

#include <gtest/gtest.h>

#include "http/protections.h"
#include "platform/login_start.h"
#include "platform/paths.h"
#include "platform/test_environment.h"
#include "support/file_helpers.h"
#include "support/temporary_directory.h"

namespace lanvex::http {
namespace {

// Shared by the check built into routes_ and the default headers of send, so a request passes the
// check unless a test replaces its headers.
constexpr const char* token = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The two routes as the manager's dashboard serves them, on a configuration directory of the test's own.
class LoginStartRoutesTest : public ::testing::Test {
 protected:
  Response send(const std::string& method, const std::string& body = "",
                const HeaderList& headers = {{"X-Lanvex-Token", token}, {"Origin", "http://127.0.0.1:9"}}) {
    Request request;
    request.method = method;
    request.target = request.path = std::string(loginStartPath);
    request.host = "127.0.0.1:9";
    request.headers = headers;
    request.body = body;
    Response response;
    (*routes_.pick(request).handler)(request, response);
    return response;
  }

  // Declaration order matters: entry_ and config_ both read the path of temporary_, and members
  // are destroyed in reverse, so the variable's scope ends before the directory object goes.
  const testing::TemporaryDirectory temporary_{"lanvex-login-routes"};
  const std::filesystem::path entry_ = temporary_.path() / "autostart" / "lanvex.desktop";
  ScopedEnvironmentVariable config_{"XDG_CONFIG_HOME", temporary_.path().string()};
  // The token check wraps each handler, and secureLocalHandler then goes in front of everything,
  // including the router's own answers such as the 405 for PUT.
  RouteSet routes_ = [] {
    Router router;
    handleLoginStart(router, [](Handler handler) { return authorizedLocal(token, std::move(handler)); });
    return routeSet(std::move(router), secureLocalHandler);
  }();
};

TEST_F(LoginStartRoutesTest, TheSwitchWritesAndRemovesTheEntryOfThisProgram) {
  EXPECT_EQ(send("GET").body, "{\"enabled\":false}\n");
  const Response on = send("POST", R"({"enabled":true})");
  EXPECT_EQ(on.status, 200);
  EXPECT_EQ(on.body, "{\"enabled\":true}\n");
  // The expected entry names the running test binary, because the routes register the process they
  // run in.
  EXPECT_EQ(testing::contentsOf(entry_), *autostartDesktopEntry(executablePath()->string()));
  EXPECT_EQ(send("GET").body, "{\"enabled\":true}\n");
  const Response off = send("POST", R"({"enabled":false})");
  EXPECT_EQ(off.status, 200);
  EXPECT_EQ(off.body, "{\"enabled\":false}\n");
  EXPECT_FALSE(std::filesystem::exists(entry_));
}

TEST_F(LoginStartRoutesTest, RefusalsChangeNothing) {
  struct Case {
    std::string method;
    std::string body;
    HeaderList headers;
    int status;
    std::string answer;
  };
  const HeaderList good = {{"X-Lanvex-Token", token}, {"Origin", "http://127.0.0.1:9"}};
  // Each row fails at one point: no token gives 401 even with a good Origin, a token without a
  // matching Origin gives 403, and a bad body reaches the handler and gives 400.
  const Case cases[] = {
      {"GET", "", {}, 401, "unauthorized"},
      {"POST", R"({"enabled":true})", {{"Origin", "http://127.0.0.1:9"}}, 401, "unauthorized"},
      {"POST", R"({"enabled":true})", {{"X-Lanvex-Token", token}}, 403, "invalid origin"},
      {"POST", R"({"enabled":true})", {{"X-Lanvex-Token", token}, {"Origin", "http://evil.example"}}, 403, "invalid origin"},
      {"POST", R"({"enabled":"yes"})", good, 400, "{\"error\":\"enabled must be true or false\"}\n"},
      {"POST", R"({"enabled":true,"other":1})", good, 400, "{\"error\":\"enabled must be true or false\"}\n"},
      {"POST", "not json", good, 400, "{\"error\":\"enabled must be true or false\"}\n"},
      {"PUT", R"({"enabled":true})", good, 405, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.body);
    const Response response = send(c.method, c.body, c.headers);
    EXPECT_EQ(response.status, c.status);
    // An empty answer means that only the status is compared.
    if (!c.answer.empty()) EXPECT_NE(response.body.find(c.answer), std::string::npos) << response.body;
    // Checked after every row, since a refusal that still wrote the entry would otherwise go
    // unnoticed.
    EXPECT_FALSE(std::filesystem::exists(entry_));
  }
}

TEST_F(LoginStartRoutesTest, AFailedChangeIsTold) {
  // The autostart folder cannot be made where a file stands.
  testing::writeFile(temporary_.path() / "autostart", "");
  const Response response = send("POST", R"({"enabled":true})");
  EXPECT_EQ(response.status, 500);
  EXPECT_NE(response.body.find("the start at login could not be changed: "), std::string::npos) << response.body;
}

}  // namespace
}  // namespace lanvex::http
