/*
 * Wraps handlers in checks that either write a refusal and stop, or pass the request on to next.
 * The two dashboard wrappers set the security headers first, so that their refusals carry them
 * too, and then test the Host. The token-and-origin check sets none of these headers itself and
 * relies on a wrapper around it for them.
 */
#include "http/protections.h"

#include <openssl/crypto.h>

#include "http/url_path.h"
#include "util/net_text.h"

namespace lanvex::http {

void setSecurityHeaders(Response& response) {
  response.setHeader("Cache-Control", "no-store");
  response.setHeader("X-Content-Type-Options", "nosniff");
  response.setHeader("Referrer-Policy", "no-referrer");
  response.setHeader("Cross-Origin-Resource-Policy", "same-origin");
  response.setHeader("Content-Security-Policy",
                     "default-src 'self'; connect-src 'self'; img-src 'self' data:; script-src 'self'; "
                     "style-src 'self'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'; "
                     "object-src 'none'; require-trusted-types-for 'script'; trusted-types 'none'");
  response.setHeader("Permissions-Policy", "camera=(), microphone=(), geolocation=(), payment=(), usb=()");
  response.setHeader("X-Frame-Options", "DENY");
}

bool validHost(std::string_view hostValue) {
  const auto split = splitHostPort(hostValue);
  // When the value does not split into host and port, the whole of it is compared. Letter case
  // counts, so "LOCALHOST" is refused.
  const std::string host = split ? split->first : std::string(hostValue);
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]" || host == "::1";
}

Handler chainSecurityWrapper(Handler next) {
  return [next = std::move(next)](Request& request, Response& response) {
    setSecurityHeaders(response);
    if (!validHost(request.host)) return writePlain(response, 400, "invalid host");
    next(request, response);
  };
}

Handler secureLocalHandler(Handler next) {
  return [next = std::move(next)](Request& request, Response& response) {
    setSecurityHeaders(response);
    const auto path = decodePercent(request.path);
    // The decoded form is tested, so "/%5C" and "/a%00b" are refused like the raw characters; a
    // path that cannot be decoded gives no value and fails here too.
    const bool safePath = path && path->find('\0') == std::string::npos && path->find('\\') == std::string::npos;
    if (!validHost(request.host) || !safePath) return writePlain(response, 400, "invalid request");
    next(request, response);
  };
}

bool constantTimeEqual(std::string_view presented, std::string_view expected) {
  if (presented.size() != expected.size()) return false;
  // Differing bits pile up in one byte and the loop has no early exit: "abc" against "abd" leaves
  // 'c' ^ 'd' = 7, which is not 0.
  unsigned char difference = 0;
  for (std::size_t i = 0; i < presented.size(); ++i) {
    difference |= static_cast<unsigned char>(presented[i] ^ expected[i]);
  }
  return difference == 0;
}

namespace {

using TokenComparison = bool (*)(std::string_view, std::string_view);

// The library's constant-time comparison of two byte strings, for the chain side.
bool libraryConstantTimeEqual(std::string_view presented, std::string_view expected) {
  return presented.size() == expected.size() && CRYPTO_memcmp(presented.data(), expected.data(), presented.size()) == 0;
}

Handler tokenAndOriginCheck(std::string token, Handler next, TokenComparison equal) {
  return [token = std::move(token), next = std::move(next), equal](Request& request, Response& response) {
    // The token is tested before the origin, so a request that is wrong in both gets 401.
    if (!equal(request.header("X-Lanvex-Token"), token)) return writePlain(response, 401, "unauthorized");
    if (request.method != "GET") {
      const std::string expectedOrigin = "http://" + request.host;
      if (!request.hasHeader("Origin") || request.header("Origin") != expectedOrigin) {
        return writePlain(response, 403, "invalid origin");
      }
    }
    next(request, response);
  };
}

}  // namespace

Handler authorized(std::string token, Handler next) {
  return tokenAndOriginCheck(std::move(token), std::move(next), libraryConstantTimeEqual);
}

Handler authorizedLocal(std::string token, Handler next) {
  return tokenAndOriginCheck(std::move(token), std::move(next), constantTimeEqual);
}

}  // namespace lanvex::http
