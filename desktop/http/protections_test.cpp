/*
 * Checks the protection wrappers and the response writers by calling them directly, without a
 * server. Requests are built by requestFor and passed through run, and a handler that writes
 * "reached" shows whether a check let the request through. The header table is a second copy of
 * the values in setSecurityHeaders, so a change of policy has to be made in both places.
 */
#include "http/protections.h"

#include <gtest/gtest.h>

#include "http/responses.h"

namespace lanvex::http {
namespace {

// The test of exact lengths reads entries 4 and 5 by index, so new entries belong at the end.
const std::pair<const char*, const char*> securityHeaders[] = {
    {"Cache-Control", "no-store"},
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},
    {"Cross-Origin-Resource-Policy", "same-origin"},
    {"Content-Security-Policy",
     "default-src 'self'; connect-src 'self'; img-src 'self' data:; script-src 'self'; style-src 'self'; base-uri "
     "'none'; form-action 'self'; frame-ancestors 'none'; object-src 'none'; require-trusted-types-for 'script'; "
     "trusted-types 'none'"},
    {"Permissions-Policy", "camera=(), microphone=(), geolocation=(), payment=(), usb=()"},
    {"X-Frame-Options", "DENY"},
};

void expectSecurityHeaders(const Response& response) {
  for (const auto& [name, value] : securityHeaders) EXPECT_EQ(response.header(name), value) << name;
}

// Pins the lengths of the two long values in the table, which catches a character lost where the
// policy is split over several literals.
TEST(Protections, SecurityHeaderValuesHaveTheirExactLengths) {
  EXPECT_EQ(std::string_view(securityHeaders[4].second).size(), 235u);
  EXPECT_EQ(std::string_view(securityHeaders[5].second).size(), 60u);
}

// The port may be empty, or not a number as in "localhost:x", while a trailing dot, capital
// letters or a second port make the host foreign. "[localhost]:80" passes because the brackets are
// gone once the host is split off.
TEST(Protections, ValidHost) {
  const std::pair<const char*, bool> cases[] = {
      {"127.0.0.1", true},     {"127.0.0.1:8080", true}, {"127.0.0.1:", true},  {"localhost", true},
      {"localhost:1", true},   {"localhost:", true},     {"[::1]", true},       {"[::1]:80", true},
      {"[::1]:", true},        {"::1", true},            {"localhost:x", true}, {"LOCALHOST", false},
      {"127.0.0.2", false},    {"localhost.", false},    {"localhost.:80", false}, {"example.com", false},
      {"example.com:80", false}, {"", false},            {"[::1", false},       {"::1:80", false},
      {"[localhost]:80", true}, {"127.0.0.1:80:80", false},
  };
  for (const auto& [host, valid] : cases) EXPECT_EQ(validHost(host), valid) << host;
}

// Takes the request by value, so a handler that changes it works on a copy and the caller's
// request stays as it was.
Response run(const Handler& handler, Request request) {
  Response response;
  handler(request, response);
  return response;
}

// The default host carries a port, which the accepted Origin in the token cases has to repeat.
Request requestFor(std::string method, std::string path, std::string host = "127.0.0.1:9000") {
  Request request;
  request.method = std::move(method);
  request.path = std::move(path);
  request.host = std::move(host);
  return request;
}

TEST(Protections, WrappersRefuseForeignHostsAndDifferInPathAndWording) {
  const Handler reached = [](Request&, Response& response) { response.body = "reached"; };
  const Handler chain = chainSecurityWrapper(reached);
  const Handler manager = secureLocalHandler(reached);

  auto response = run(chain, requestFor("GET", "/", "evil.example"));
  EXPECT_EQ(response.status, 400);
  EXPECT_EQ(response.body, "invalid host\n");
  EXPECT_EQ(response.header("Content-Type"), "text/plain; charset=utf-8");
  expectSecurityHeaders(response);

  response = run(manager, requestFor("GET", "/", "evil.example"));
  EXPECT_EQ(response.status, 400);
  EXPECT_EQ(response.body, "invalid request\n");
  expectSecurityHeaders(response);

  // Both wrappers get the same four paths: an encoded backslash in either letter case, an encoded
  // NUL and a raw backslash. The manager wrapper decodes and refuses them; the chain wrapper does
  // not look at the path and passes them on.
  for (const char* path : {"/%5C", "/a%00b", "/a\\b", "/%5c"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(run(manager, requestFor("GET", path)).body, "invalid request\n");
    EXPECT_EQ(run(chain, requestFor("GET", path)).body, "reached");
  }
  response = run(manager, requestFor("GET", "/app.js"));
  EXPECT_EQ(response.body, "reached");
  expectSecurityHeaders(response);
}

TEST(Protections, TokenAndOriginCheck) {
  const std::string token(64, 'a');
  const Handler reached = [](Request&, Response& response) { response.body = "reached"; };
  struct Case {
    const char* method;
    const char* presented;  // nullptr: no header
    const char* origin;     // nullptr: no header
    int status;
  };
  // Wrong in the last character alone, so a comparison that looked at just a prefix would let it
  // through. The next two tokens miss the right length by one on either side.
  const std::string last = std::string(63, 'a') + "b";
  const std::string longer = token + "a";
  const std::string shorter(63, 'a');
  const Case cases[] = {
      {"GET", token.c_str(), nullptr, 200},
      {"GET", token.c_str(), "http://evil.example", 200},
      {"POST", token.c_str(), "http://127.0.0.1:9000", 200},
      {"POST", token.c_str(), nullptr, 403},
      {"POST", token.c_str(), "", 403},
      {"POST", token.c_str(), "http://127.0.0.1:9001", 403},
      {"POST", token.c_str(), "http://localhost:9000", 403},
      {"HEAD", token.c_str(), nullptr, 403},
      {"get", token.c_str(), nullptr, 403},
      {"GET", nullptr, nullptr, 401},
      {"GET", "", nullptr, 401},
      {"GET", last.c_str(), nullptr, 401},
      {"GET", longer.c_str(), nullptr, 401},
      {"GET", shorter.c_str(), nullptr, 401},
      {"POST", last.c_str(), "http://evil.example", 401},
  };
  // Both checks must give the same answers, although they compare tokens with different functions.
  for (const Handler& check : {authorized(token, reached), authorizedLocal(token, reached)}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.method) + " " + (c.presented ? c.presented : "(none)") + " " + (c.origin ? c.origin : "(none)"));
      Request request = requestFor(c.method, "/api/status");
      // The lowercase name also shows that the header lookup ignores letter case.
      if (c.presented) request.headers.emplace_back("x-lanvex-token", c.presented);
      if (c.origin) request.headers.emplace_back("Origin", c.origin);
      const Response response = run(check, request);
      EXPECT_EQ(response.status, c.status);
      const char* body = c.status == 200 ? "reached" : c.status == 401 ? "unauthorized\n" : "invalid origin\n";
      EXPECT_EQ(response.body, body);
    }
  }
}

TEST(Protections, ConstantTimeEqual) {
  EXPECT_TRUE(constantTimeEqual("", ""));
  EXPECT_TRUE(constantTimeEqual("abc", "abc"));
  EXPECT_FALSE(constantTimeEqual("abc", "abd"));
  EXPECT_FALSE(constantTimeEqual("abc", "abcd"));
  EXPECT_FALSE(constantTimeEqual("", "a"));
}

TEST(Responses, JsonBodiesAndPlainRefusals) {
  Response response;
  // A stale length that no longer fits the new body, so writePlain has to remove it.
  response.setHeader("Content-Length", "99");
  writePlain(response, 404, "not found");
  EXPECT_EQ(response.body, "not found\n");
  EXPECT_EQ(response.header("Content-Length"), "");
  EXPECT_EQ(response.header("X-Content-Type-Options"), "nosniff");

  Response error;
  writeError(error, 409, "a <b> & c");
  EXPECT_EQ(error.status, 409);
  EXPECT_EQ(error.header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(error.body, "{\"error\":\"a \\u003cb\\u003e \\u0026 c\"}\n");

  Response success;
  writeSuccess(success, 200);
  EXPECT_EQ(success.body, "{\"ok\":true}\n");
}

}  // namespace
}  // namespace lanvex::http
