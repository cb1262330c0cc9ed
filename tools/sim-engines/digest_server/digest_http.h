// Digest authentication at the HTTP level: the 401 answers that carry a challenge, and the check
// that lets a request through only with a valid proof made on its own connection.
#pragma once

#include <optional>
#include <string_view>

#include "digest_server/digest_guard.h"
#include "digest_server/http_server.h"

namespace lanvex {

// The page the engines send with a 401, as HTML.
inline constexpr std::string_view unauthorizedPage =
    "<html><head><title>Unauthorized Access</title></head><body><h1>401 Unauthorized</h1></body></html>";

// A 401 answer to `request` with a fresh challenge issued on `connection` (stale=true when
// `stale`) and `page` as its HTML body; 500 when no nonce can be drawn.
HttpResponse challengeResponse(const DigestGuard& guard, const HttpRequest& request, HttpConnection& connection,
                               bool stale, std::string_view page = unauthorizedPage);

// The answer to send instead of handling `request` when it lacks a valid proof made for a
// challenge of this connection (a foreign or used nonce gets stale=true); nothing when it has one.
std::optional<HttpResponse> digestRefusal(const DigestGuard& guard, const HttpRequest& request,
                                          HttpConnection& connection);

}  // namespace lanvex
