// An HTTPS server on 127.0.0.1 that stands in for the publisher's web host. It makes its own
// certificate authority when constructed and writes that authority's certificate to a file it
// owns, so a client reaches it only with TLS verification on: it trusts caFile() and connects
// the host name to the local port (libcurl: CURLOPT_CAINFO and CURLOPT_CONNECT_TO). Each exact
// request target is served as the test published it, including on purpose wrong answers: any
// status, a declared length that does not match the body, no declared length, a body sent
// slowly or cut off by a dropped connection. Unpublished targets get 404. Bodies may be files,
// read from disk piece by piece. Every request it reads is recorded for the tests.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lanvex::testing {

// How the end of a body is made known to the client.
enum class BodyFraming {
  contentLength,  // Content-Length (the body's size unless `declaredLength` says otherwise)
  closeDelimited, // no length; Connection: close, and the connection ends after the body
  chunked,        // Transfer-Encoding: chunked, one chunk per piece
};

struct PublishedRoute {
  unsigned status = 200;
  std::string body{};            // sent when `file` is empty
  std::filesystem::path file{};  // when set, this file's bytes are the body, read piece by piece
  std::vector<std::pair<std::string, std::string>> headers{};  // sent after the framing headers
  BodyFraming framing = BodyFraming::contentLength;
  // Content-Length sent instead of the body's size; when it differs, the body is sent as it is
  // and the connection is then closed. Without it, 1xx, 204 and 304 answers carry no length.
  std::optional<std::uint64_t> declaredLength{};
  std::size_t pieceSize = 64 * 1024;        // the body is written in pieces of at most this size
  std::chrono::milliseconds pieceDelay{0};  // waited between two pieces
  // When set, the connection is dropped (no TLS close_notify) once this many body bytes are sent.
  std::optional<std::uint64_t> dropAfter{};

  // A `status` answer sending the client to `location`, with no body.
  static PublishedRoute redirect(std::string location, unsigned status = 302);
};

struct PublisherRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first value of the header `name` (letter case ignored), if present.
  std::optional<std::string> header(std::string_view name) const;
};

struct PublisherOptions {
  // The name the server certificate is made for; empty: the publisher's host. Any other name
  // makes a certificate that a verifying client must refuse.
  std::string certificateHost{};
  // The local port to listen on; 0: one the system picks. A launcher built with test settings
  // has its connect-to port compiled in.
  unsigned short port = 0;
  // Where the certificate authority's certificate is also written, for a launcher whose trust
  // file is compiled in; empty: nowhere else.
  std::filesystem::path caFileCopy{};
};

class HttpsTestPublisher {
 public:
  // Makes the certificate authority and the server certificate for `host` (or for
  // options.certificateHost), starts listening on 127.0.0.1 at a free port and serves until destroyed.
  explicit HttpsTestPublisher(std::string host = "publisher.test", PublisherOptions options = {});
  // Stops serving, ends the open connections and removes the certificate authority's files.
  ~HttpsTestPublisher();
  HttpsTestPublisher(const HttpsTestPublisher&) = delete;
  HttpsTestPublisher& operator=(const HttpsTestPublisher&) = delete;

  // The host name clients use.
  const std::string& host() const;

  // The local port the server listens on.
  unsigned short port() const;

  // The PEM file of the certificate authority that issued the server certificate.
  const std::filesystem::path& caFile() const;

  // "https://<host>" followed by `target`.
  std::string url(std::string_view target) const;

  // "<host>:443:127.0.0.1:<port>", the value for CURLOPT_CONNECT_TO.
  std::string connectTo() const;

  // Serves `route` for requests whose target is exactly `target`, replacing an earlier one.
  void publish(std::string target, PublishedRoute route);

  // Serves `body` with status 200 for requests whose target is exactly `target`.
  void publish(std::string target, std::string body);

  // Every request read so far, in the order they were read.
  std::vector<PublisherRequest> requests() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace lanvex::testing
