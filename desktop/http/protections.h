// The dashboard's protections: security headers on every answer, loopback Host names only, and
// the dashboard token (plus a same-origin Origin for anything but GET) on every API route.
#pragma once

#include <string>
#include <string_view>

#include "http/http_message.h"

namespace lanvex::http {

// Sets the seven security headers, each replacing any earlier value.
void setSecurityHeaders(Response& response);

// True when the host part of a Host value is "127.0.0.1", "localhost", "[::1]" or "::1".
bool validHost(std::string_view hostValue);

// The chain dashboard's wrapper: security headers, then 400 "invalid host" for a foreign Host.
Handler chainSecurityWrapper(Handler next);

// The manager dashboard's wrapper: security headers, then 400 "invalid request" for a foreign
// Host or a percent-decoded path holding a NUL byte or a backslash.
Handler secureLocalHandler(Handler next);

// Compares in time that depends only on the lengths; false at once when the lengths differ.
bool constantTimeEqual(std::string_view presented, std::string_view expected);

// The token-and-origin check of a chain route: 401 "unauthorized" unless X-Lanvex-Token is the
// token; for every method but exactly "GET", 403 "invalid origin" unless Origin is
// "http://" + Host.
Handler authorized(std::string token, Handler next);

// The same check for a manager route.
Handler authorizedLocal(std::string token, Handler next);

}  // namespace lanvex::http
