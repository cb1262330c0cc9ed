// A small blocking HTTP/1.1 server with a thread per connection, for servers that stand in for
// the chain engines: the simulated engines and the launcher's test Digest server. Each connection
// keeps the Digest nonces issued on it, so that a nonce is honoured only where it was handed out.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "digest_server/digest_guard.h"
#include "util/result.h"

namespace lanvex {

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;
using HttpResponse = boost::beast::http::response<boost::beast::http::string_body>;

// What a handler may know and keep about the TCP connection a request came on.
struct HttpConnection {
  std::size_t number = 0;  // which accepted connection this is, counted from 0
  DigestNonces nonces;     // challenges issued on this connection and not answered yet
  // When set by a handler, run once the current response has been written, then cleared.
  std::function<void()> afterResponse;
};

class HttpServer {
 public:
  // Answers one request; the server adds Content-Length and keeps the connection alive as the
  // request asks. A handler that throws is answered with 500.
  using Handler = std::function<HttpResponse(const HttpRequest&, HttpConnection&)>;

  // Listens on `address` at `port` (0: a free port chosen by the system) and serves until
  // destroyed; fails with "listen tcp <address>:<port>: <reason>".
  static Result<std::unique_ptr<HttpServer>> start(std::string_view address, unsigned short port, Handler handler);

  // Stops accepting, ends the open connections (a request being handled is answered first
  // unless it waits in `pause`) and joins every connection's thread. Never call it from a handler.
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // The port the server listens on.
  unsigned short port() const;

  // Waits for `duration`, or less when the server is being stopped; answers false in that case.
  bool pause(std::chrono::milliseconds duration) const;

 private:
  struct State;
  explicit HttpServer(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace lanvex
