#include "digest_server/digest_http.h"

#include <boost/beast/http/field.hpp>
#include <boost/beast/http/status.hpp>

namespace lanvex {

namespace http = boost::beast::http;

HttpResponse challengeResponse(const DigestGuard& guard, const HttpRequest& request, HttpConnection& connection,
                               bool stale, std::string_view page) {
  const Result<std::string> challenge = guard.challenge(connection.nonces, stale);
  if (!challenge) {
    HttpResponse failure(http::status::internal_server_error, request.version());
    failure.set(http::field::content_type, "text/plain");
    failure.body() = challenge.error().message;
    return failure;
  }
  HttpResponse response(http::status::unauthorized, request.version());
  response.set(http::field::content_type, "text/html");
  response.set(http::field::www_authenticate, *challenge);
  response.body() = page;
  return response;
}

std::optional<HttpResponse> digestRefusal(const DigestGuard& guard, const HttpRequest& request,
                                          HttpConnection& connection) {
  const auto proof = request.find(http::field::authorization);
  const std::string_view proofText = proof == request.end() ? std::string_view() : std::string_view(proof->value());
  const DigestVerdict verdict = guard.verify(request.method_string(), request.target(), proofText, connection.nonces);
  if (verdict == DigestVerdict::valid) return std::nullopt;
  return challengeResponse(guard, request, connection, verdict == DigestVerdict::staleNonce);
}

}  // namespace lanvex
