// The dashboard's HTTP/1.1 server on a loopback listener: asynchronous I/O with a deadline for
// each phase of a request, handlers on threads of their own, a bound on open connections, and a
// graceful stop.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "http/http_message.h"
#include "util/result.h"

namespace lanvex::http {

struct ServerLimits {
  std::chrono::milliseconds headerTimeout{5000};    // from the first byte to the end of the header block
  std::chrono::milliseconds requestTimeout{10000};  // from the first byte to the end of the body
  std::chrono::milliseconds writeTimeout{45000};    // from the start to the end of writing the answer
  std::chrono::milliseconds idleTimeout{30000};     // a kept-alive connection waiting for its next request
  std::uint32_t headerLimit = 16384;                // bytes of the request line and header block
  std::uint64_t bodyLimit = 65536;                  // bytes of a body kept for the handler
  std::size_t connectionLimit = 256;                // past it the longest idle connection is closed
};

class Server {
 public:
  // Listens on `address`:`port` (port 0: the system picks one). Nothing is served until `start`.
  static Result<std::unique_ptr<Server>> listen(const std::string& address, std::uint16_t port, ServerLimits limits = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::uint16_t port() const;

  // Starts serving `routes` on a background thread: requests that may block on handler threads,
  // the others at once on the I/O thread. `onServeError` receives the text of an error that ends
  // serving for any reason but `shutdown`. Fails when the thread cannot be made; nothing is
  // served then.
  Status start(RouteSet routes, std::function<void(const std::string&)> onServeError = {});
  // Serves `handler` with every request on a handler thread.
  Status start(Handler handler, std::function<void(const std::string&)> onServeError = {}) {
    return start(RouteSet{std::move(handler), {}}, std::move(onServeError));
  }

  // Stops accepting, closes idle connections and waits up to `limit` for requests in progress.
  // Answers whether every request finished in time. Requests still running then are abandoned.
  bool shutdown(std::chrono::milliseconds limit = std::chrono::milliseconds(3000));

  struct Core;

 private:
  explicit Server(std::shared_ptr<Core> core);
  std::shared_ptr<Core> core_;
};

}  // namespace lanvex::http
