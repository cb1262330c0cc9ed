#include "support/digest_test_server.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <boost/beast/http/field.hpp>
#include <boost/beast/http/status.hpp>

#include "digest_server/digest_guard.h"
#include "digest_server/digest_http.h"
#include "digest_server/http_server.h"
#include "util/text.h"

namespace lanvex::testing {
namespace {

namespace http = boost::beast::http;

DigestGuardSettings guardSettings(const DigestServerOptions& options) {
  DigestGuardSettings settings;
  settings.username = options.username;
  settings.password = options.password;
  settings.realm = options.realm;
  settings.algorithm = options.algorithm;
  settings.qop = options.qop;
  settings.opaque = options.opaque;
  return settings;
}

}  // namespace

std::optional<std::string> SeenRequest::header(std::string_view name) const {
  for (const auto& [headerName, value] : headers) {
    if (asciiEqualFold(headerName, name)) return value;
  }
  return std::nullopt;
}

struct DigestTestServer::State {
  explicit State(DigestServerOptions givenOptions) : options(std::move(givenOptions)), guard(guardSettings(options)) {}

  const DigestServerOptions options;
  const DigestGuard guard;
  std::unique_ptr<HttpServer> server;

  mutable std::mutex mutex;
  std::vector<SeenRequest> seen;

  HttpResponse handle(const HttpRequest& request, HttpConnection& connection) {
    SeenRequest record;
    record.connection = connection.number;
    record.method = std::string(request.method_string());
    record.target = std::string(request.target());
    record.body = request.body();
    for (const auto& field : request) record.headers.emplace_back(field.name_string(), field.value());
    HttpResponse response = answer(request, connection, record.authenticated);
    {
      const std::lock_guard lock(mutex);
      seen.push_back(std::move(record));
    }
    if (response.result_int() != 401 && options.answerDelay.count() > 0) server->pause(options.answerDelay);
    return response;
  }

  HttpResponse answer(const HttpRequest& request, HttpConnection& connection, bool& authenticated) const {
    if (!options.requireAuthentication) return finalAnswer(request);
    if (options.challengeHeader) return fixedChallenge(request);
    const auto proof = request.find(http::field::authorization);
    const std::string_view proofText = proof == request.end() ? std::string_view() : std::string_view(proof->value());
    const DigestVerdict verdict = guard.verify(request.method_string(), request.target(), proofText, connection.nonces);
    if (verdict != DigestVerdict::valid) {
      return challengeResponse(guard, request, connection, verdict == DigestVerdict::staleNonce, options.challengeBody);
    }
    authenticated = true;
    return options.challengeAgain ? challengeResponse(guard, request, connection, false, options.challengeBody)
                                  : finalAnswer(request);
  }

  HttpResponse finalAnswer(const HttpRequest& request) const {
    HttpResponse response(static_cast<http::status>(options.status), request.version());
    response.set(http::field::content_type, "application/json");
    response.body() = options.body;
    return response;
  }

  // A configured challenge cannot be verified, so every request gets it.
  HttpResponse fixedChallenge(const HttpRequest& request) const {
    HttpResponse response(http::status::unauthorized, request.version());
    response.set(http::field::content_type, "text/html");
    response.body() = options.challengeBody;
    if (!options.challengeHeader->empty()) response.set(http::field::www_authenticate, *options.challengeHeader);
    return response;
  }
};

DigestTestServer::DigestTestServer(DigestServerOptions options) : state_(std::make_unique<State>(std::move(options))) {
  Result<std::unique_ptr<HttpServer>> server =
      HttpServer::start("127.0.0.1", 0, [state = state_.get()](const HttpRequest& request, HttpConnection& connection) {
        return state->handle(request, connection);
      });
  if (!server) {
    std::fprintf(stderr, "digest test server: %s\n", server.error().message.c_str());
    std::abort();
  }
  state_->server = std::move(*server);
}

DigestTestServer::~DigestTestServer() { state_->server.reset(); }

std::string DigestTestServer::url(std::string_view target) const {
  return "http://127.0.0.1:" + std::to_string(state_->server->port()) + std::string(target);
}

std::vector<SeenRequest> DigestTestServer::requests() const {
  const std::lock_guard lock(state_->mutex);
  return state_->seen;
}

}  // namespace lanvex::testing
