// A Digest-protected HTTP server on 127.0.0.1 that behaves like the engines: every challenge
// carries a fresh nonce, a nonce is accepted once and only on the connection that carried its
// challenge (401 with stale=true otherwise), and the client's response digest is checked here,
// independently of the client's own code. Every request it sees is recorded for the tests.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lanvex::testing {

struct DigestServerOptions {
  std::string username = "lanvex";
  std::string password = "engine-password";
  std::string realm = "lanvex-engine";      // sent quoted, exactly as given
  std::string algorithm;                    // the challenge's algorithm parameter; empty: none
  std::string qop = "auth";                 // the challenge's qop offer; empty: none
  std::string opaque;                       // empty: none
  // When set, sent instead of a built challenge (empty: no WWW-Authenticate at all); such a
  // challenge cannot be verified, so every request then gets the 401.
  std::optional<std::string> challengeHeader;
  bool requireAuthentication = true;        // false: every request is answered at once
  bool challengeAgain = false;              // answer even a verified request with a new 401
  unsigned status = 200;                    // the final answer
  std::string body = R"({"id":"0","jsonrpc":"2.0","result":{"status":"OK"}})";
  std::string challengeBody =
      "<html><head><title>Unauthorized Access</title></head><body><h1>401 Unauthorized</h1></body></html>";
  std::chrono::milliseconds answerDelay{0};  // waited before each final answer
};

struct SeenRequest {
  std::size_t connection = 0;  // which TCP connection carried it, counted from 0
  std::string method;
  std::string target;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  bool authenticated = false;  // it carried a proof that this server verified

  // The first value of the header `name` (letter case ignored), if present.
  std::optional<std::string> header(std::string_view name) const;
};

class DigestTestServer {
 public:
  // Starts listening on 127.0.0.1 at a free port and serves until destroyed.
  explicit DigestTestServer(DigestServerOptions options = {});
  ~DigestTestServer();
  DigestTestServer(const DigestTestServer&) = delete;
  DigestTestServer& operator=(const DigestTestServer&) = delete;

  // "http://127.0.0.1:<port>" followed by `target`.
  std::string url(std::string_view target) const;

  // Every request seen so far, in the order they were read.
  std::vector<SeenRequest> requests() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace lanvex::testing
