#include "http/server.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include "http/handler_pool.h"
#include "http/protections.h"
#include "util/text.h"
#include "util/thread_failure.h"

namespace lanvex::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

class Connection;

struct Server::Core {
  explicit Core(ServerLimits l) : limits(l), acceptor(io), retryTimer(io) {}

  asio::io_context io;
  // Keeps the I/O thread running while handlers hold requests and no socket operation is pending.
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  RouteSet routes;
  ServerLimits limits;
  tcp::acceptor acceptor;
  asio::steady_timer retryTimer;  // the pause after a temporary accept error
  std::uint16_t port = 0;
  std::thread ioThread;
  std::function<void(const std::string&)> onServeError;

  // Guards the fields below; connections come and go on any thread (a handler thread may hold
  // the last reference to one).
  std::mutex mutex;
  std::condition_variable requestsDone;
  std::unordered_set<Connection*> connections;
  std::size_t requestsInProgress = 0;
  bool acceptPaused = false;
  bool stopping = false;
  bool stopped = false;

  void accept(std::shared_ptr<Core> self);
  void acceptAfter(std::shared_ptr<Core> self, std::chrono::milliseconds delay);
  // Makes room for `newcomer` by closing the connection that has gone longest without progress:
  // idle, or still sending its request. False when every other one is busy with a request.
  bool evictForNewcomer(const Connection* newcomer);
  // References to the connections still alive.
  std::vector<std::shared_ptr<Connection>> openConnections();
};

namespace {

// Accept errors that go away by themselves (out of descriptors or memory, a peer that gave up):
// serving goes on after a pause instead of ending.
bool isTemporaryAcceptError(const boost::system::error_code& error) {
  return error == asio::error::no_descriptors || error == asio::error::no_buffer_space ||
         error == asio::error::no_memory || error == asio::error::connection_aborted ||
         error.value() == ENFILE || error == asio::error::connection_reset;
}

// Splits a request target into host, path and query; false for a target that is neither a path
// nor an absolute http(s) URL, or whose path holds a broken percent escape.
bool splitTarget(std::string_view target, std::string& host, std::string& path, std::string& query) {
  std::string_view rest = target;
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (rest.size() >= scheme.size() && asciiEqualFold(rest.substr(0, scheme.size()), scheme)) {
      rest.remove_prefix(scheme.size());
      const auto end = rest.find_first_of("/?");
      host = std::string(rest.substr(0, end));
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
      break;
    }
  }
  if (rest.data() == target.data() && (rest.empty() || rest.front() != '/')) return false;
  const auto question = rest.find('?');
  path = std::string(rest.substr(0, question));
  query = question == std::string_view::npos ? "" : std::string(rest.substr(question + 1));
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') continue;
    if (i + 2 >= path.size() || !std::isxdigit(static_cast<unsigned char>(path[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(path[i + 2]))) {
      return false;
    }
  }
  return true;
}

// The security headers every dashboard answer carries, the server's own refusals included.
void addSecurityHeaders(bhttp::response<bhttp::string_body>& message) {
  Response headers;
  setSecurityHeaders(headers);
  for (const auto& [name, value] : headers.headers) message.set(name, value);
}

// An answer of the server's own, for a request that no handler answered.
Response serverAnswer(int status, std::string_view text) {
  Response response;
  writePlain(response, status, text);
  setSecurityHeaders(response);
  response.closeConnection = true;
  return response;
}

// Runs the handler; whatever it throws becomes a 500.
Response answer(const Handler& handler, Request& request) {
  Response response;
  try {
    handler(request, response);
  } catch (...) {
    response = serverAnswer(500, "internal server error");
  }
  return response;
}

}  // namespace

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(std::shared_ptr<Server::Core> core, tcp::socket socket) : core_(std::move(core)), stream_(std::move(socket)) {
    // Bounds what one connection can make the server hold, also for chunk lines and trailers,
    // which the parser does not limit by itself.
    buffer_.max_size(2 * static_cast<std::size_t>(core_->limits.headerLimit) + 16384);
    std::lock_guard lock(core_->mutex);
    core_->connections.insert(this);
  }

  ~Connection() {
    std::lock_guard lock(core_->mutex);
    core_->connections.erase(this);
    if (core_->acceptPaused && !core_->stopping && core_->connections.size() < core_->limits.connectionLimit) {
      core_->acceptPaused = false;
      asio::post(core_->io, [core = core_] { core->accept(core); });
    }
  }

  // The first request of a connection has no idle phase: its header clock starts at accept.
  void start() { readHeader(); }

  // Called on the I/O thread when the server stops: a connection waiting for a request, or one
  // that has received nothing yet, is closed now; one with a request under way closes after
  // its answer.
  void closeIfIdle() {
    if (idle()) close();
  }

  // True when closing the connection loses no request: it waits for one, or nothing has arrived.
  bool idle() const { return phase_ == Phase::waiting || (phase_ == Phase::reading && !headerDone_ && buffer_.size() == 0); }

  // Since when the connection has brought nothing to the server's work, if it may give way to a
  // newcomer at the cap: since its last answer while it waits for a request, since the request
  // began while one is still arriving. Never while its request is handled or answered.
  std::optional<Clock::time_point> unproductiveSince() const {
    if (phase_ == Phase::waiting) return idleSince_;
    if (phase_ == Phase::reading) return requestStart_;
    return std::nullopt;
  }

  void close() {
    boost::system::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

 private:
  enum class Phase { waiting, reading, handling, closing };

  void waitForRequest() {
    phase_ = Phase::waiting;
    idleSince_ = Clock::now();
    if (buffer_.size() > 0) return readHeader();
    stream_.expires_after(core_->limits.idleTimeout);
    stream_.async_read_some(buffer_.prepare(4096), [self = shared_from_this()](beast::error_code error, std::size_t n) {
      if (error) return self->close();
      self->buffer_.commit(n);
      self->readHeader();
    });
  }

  void readHeader() {
    phase_ = Phase::reading;
    headerDone_ = false;
    requestStart_ = Clock::now();
    parser_.emplace();
    parser_->header_limit(core_->limits.headerLimit);
    // The body limit is applied once the header is known, so that a body announced as too large
    // still reaches the routes, which answer it in their own words.
    parser_->body_limit(boost::none);
    stream_.expires_at(requestStart_ + core_->limits.headerTimeout);
    bhttp::async_read_header(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code error, std::size_t n) {
      self->onHeader(error, n);
    });
  }

  // The parser bounds the request line and the fields each by the limit; the exact limit applies
  // to the whole header block, request line and final blank line included.
  void onHeader(beast::error_code error, std::size_t headerBytes) {
    if (error == bhttp::error::header_limit || (!error && headerBytes > core_->limits.headerLimit)) {
      return refuse(431, "431 Request Header Fields Too Large");
    }
    if (error == bhttp::error::end_of_stream || error == beast::error::timeout || error == asio::error::operation_aborted ||
        error == asio::error::eof || error == asio::error::connection_reset) {
      return close();
    }
    if (error) return refuse(400, "400 Bad Request");
    headerDone_ = true;
    stream_.expires_at(requestStart_ + core_->limits.requestTimeout);
    const auto& header = parser_->get();
    // Only chunked framing is understood; anything else would let the body pass for the next request.
    if (header.count(bhttp::field::transfer_encoding) > 0 && !parser_->chunked()) {
      return refuse(501, "501 Not Implemented: unsupported transfer encoding");
    }
    const auto length = parser_->content_length();
    if (length && *length > core_->limits.bodyLimit) return onBody(bhttp::error::body_limit);
    parser_->body_limit(core_->limits.bodyLimit);
    const bool expectsContinue = asciiEqualFold(header[bhttp::field::expect], "100-continue") && !parser_->is_done();
    if (expectsContinue && header.version() >= 11) {
      static const std::string continueLine = "HTTP/1.1 100 Continue\r\n\r\n";
      asio::async_write(stream_, asio::buffer(continueLine), [self = shared_from_this()](beast::error_code e, std::size_t) {
        if (e) return self->close();
        self->readBody();
      });
      return;
    }
    readBody();
  }

  void readBody() {
    bhttp::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code error, std::size_t) {
      self->onBody(error);
    });
  }

  void onBody(beast::error_code error) {
    bool bodyTooLarge = false;
    if (error == bhttp::error::body_limit) {
      bodyTooLarge = true;
    } else if (error == beast::error::timeout || error == bhttp::error::end_of_stream || error == asio::error::eof ||
               error == asio::error::operation_aborted || error == asio::error::connection_reset) {
      return close();
    } else if (error) {
      return refuse(400, "400 Bad Request");
    }
    auto& message = parser_->get();
    Request request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    std::size_t hostCount = 0;
    for (const auto& field : message) {
      if (asciiEqualFold(field.name_string(), "Host")) {
        ++hostCount;
        request.host = std::string(field.value());
      }
      request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    if (hostCount > 1) return refuse(400, "400 Bad Request: too many Host headers");
    if (hostCount == 0 && message.version() >= 11) return refuse(400, "400 Bad Request: missing required Host header");
    std::string targetHost;
    if (!splitTarget(request.target, targetHost, request.path, request.query)) return refuse(400, "400 Bad Request");
    if (!targetHost.empty()) request.host = targetHost;
    request.bodyTooLarge = bodyTooLarge;
    if (!bodyTooLarge) request.body = std::move(message.body());
    keepAlive_ = message.keep_alive() && !bodyTooLarge;
    version_ = message.version();
    head_ = message.method() == bhttp::verb::head;
    parser_.reset();
    dispatch(std::move(request));
  }

  void dispatch(Request request) {
    phase_ = Phase::handling;
    {
      std::lock_guard lock(core_->mutex);
      ++core_->requestsInProgress;
    }
    stream_.expires_never();
    // The routes, and so the handler, live as long as the core that the task holds.
    const Dispatch picked = core_->routes.pick(request);
    const Handler* handler = picked.handler;
    if (!picked.mayBlock) return write(answer(*handler, request));
    const bool started = runHandlerTask([self = shared_from_this(), handler, request = std::move(request)]() mutable {
      Response response = answer(*handler, request);
      std::lock_guard lock(self->core_->mutex);
      if (self->core_->stopped) return self->finishRequest();
      asio::post(self->core_->io, [self, response = std::move(response)]() mutable { self->write(std::move(response)); });
    });
    if (!started) write(serverAnswer(503, "service unavailable"));
  }

  // Called with the core's mutex held.
  void finishRequest() {
    --core_->requestsInProgress;
    core_->requestsDone.notify_all();
  }

  void write(Response response) {
    bool stopping;
    {
      std::lock_guard lock(core_->mutex);
      stopping = core_->stopping;
    }
    const bool keepAlive = keepAlive_ && !response.closeConnection && !stopping;
    auto message = std::make_shared<bhttp::response<bhttp::string_body>>();
    message->version(version_);
    message->result(static_cast<unsigned>(response.status));
    for (auto& [name, value] : response.headers) {
      if (asciiEqualFold(name, "Content-Length") || asciiEqualFold(name, "Connection")) continue;
      message->insert(name, value);
    }
    message->content_length(response.body.size());
    message->keep_alive(keepAlive);
    if (!head_) message->body() = std::move(response.body);
    // The limit runs from the start of the answer: a handler may wait on an engine for longer.
    stream_.expires_after(core_->limits.writeTimeout);
    bhttp::async_write(stream_, *message, [self = shared_from_this(), message, keepAlive](beast::error_code error, std::size_t) {
      {
        std::lock_guard lock(self->core_->mutex);
        self->finishRequest();
      }
      if (error) return self->close();
      if (!keepAlive) return self->closeGently();
      self->waitForRequest();
    });
  }

  // Answers a request that never reaches a handler, then closes the connection.
  void refuse(int status, const std::string& text) {
    phase_ = Phase::closing;
    auto message = std::make_shared<bhttp::response<bhttp::string_body>>();
    message->version(11);
    message->result(static_cast<unsigned>(status));
    message->set(bhttp::field::content_type, "text/plain; charset=utf-8");
    addSecurityHeaders(*message);
    message->keep_alive(false);
    message->body() = text;
    message->prepare_payload();
    stream_.expires_after(core_->limits.writeTimeout);
    bhttp::async_write(stream_, *message, [self = shared_from_this(), message](beast::error_code error, std::size_t) {
      if (error) return self->close();
      self->closeGently();
    });
  }

  // Closing a socket with unread input makes the system reset the connection, which can destroy
  // the answer just sent. So the sending side is shut first and what the client still sends is
  // read and dropped for a moment before the socket is closed.
  void closeGently() {
    phase_ = Phase::closing;
    boost::system::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(std::chrono::milliseconds(500));
    drain();
  }

  void drain() {
    buffer_.clear();
    stream_.async_read_some(buffer_.prepare(4096), [self = shared_from_this()](beast::error_code error, std::size_t) {
      if (error) return self->close();
      self->drain();
    });
  }

  std::shared_ptr<Server::Core> core_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  Clock::time_point requestStart_;
  Clock::time_point idleSince_ = Clock::now();
  bool headerDone_ = false;
  Phase phase_ = Phase::reading;
  unsigned version_ = 11;
  bool keepAlive_ = true;
  bool head_ = false;
};

void Server::Core::accept(std::shared_ptr<Core> self) {
  acceptor.async_accept([self](beast::error_code error, tcp::socket socket) {
    {
      std::lock_guard lock(self->mutex);
      if (self->stopping) return;
    }
    if (error == asio::error::operation_aborted) return;
    if (error) {
      if (isTemporaryAcceptError(error)) return self->acceptAfter(self, std::chrono::milliseconds(50));
      if (self->onServeError) self->onServeError(error.message());
      return;
    }
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    const auto newcomer = std::make_shared<Connection>(self, std::move(socket));
    newcomer->start();
    bool full;
    {
      std::lock_guard lock(self->mutex);
      full = self->connections.size() >= self->limits.connectionLimit;
    }
    // At the cap the connection that has gone longest without progress gives way, never the
    // newcomer: idle ones, silent ones and ones that trickle a header they never finish cannot
    // shut out the dashboard's own requests, which arrive whole. Only when every other
    // connection is busy with a request do new ones wait in the listen queue.
    if (full && !self->evictForNewcomer(newcomer.get())) {
      std::lock_guard lock(self->mutex);
      self->acceptPaused = true;
      return;
    }
    self->accept(self);
  });
}

std::vector<std::shared_ptr<Connection>> Server::Core::openConnections() {
  std::vector<std::shared_ptr<Connection>> open;
  std::lock_guard lock(mutex);
  for (Connection* connection : connections) {
    if (auto alive = connection->weak_from_this().lock()) open.push_back(std::move(alive));
  }
  return open;
}

bool Server::Core::evictForNewcomer(const Connection* newcomer) {
  // The references are dropped outside the lock: the last one runs the destructor, which locks.
  const auto open = openConnections();
  std::shared_ptr<Connection> leastProductive;
  Clock::time_point since;
  for (const auto& connection : open) {
    if (connection.get() == newcomer) continue;
    const auto unproductive = connection->unproductiveSince();
    if (unproductive && (!leastProductive || *unproductive < since)) {
      leastProductive = connection;
      since = *unproductive;
    }
  }
  if (!leastProductive) return false;
  leastProductive->close();
  return true;
}

void Server::Core::acceptAfter(std::shared_ptr<Core> self, std::chrono::milliseconds delay) {
  retryTimer.expires_after(delay);
  retryTimer.async_wait([self](beast::error_code error) {
    if (!error) self->accept(self);
  });
}

Result<std::unique_ptr<Server>> Server::listen(const std::string& address, std::uint16_t port, ServerLimits limits) {
  auto core = std::make_shared<Core>(limits);
  boost::system::error_code error;
  const auto ip = asio::ip::make_address(address, error);
  if (error) return Error{"listen tcp " + address + ": " + error.message()};
  const tcp::endpoint endpoint(ip, port);
  core->acceptor.open(endpoint.protocol(), error);
  if (!error) core->acceptor.bind(endpoint, error);
  if (!error) core->acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (!error) core->port = core->acceptor.local_endpoint(error).port();
  if (error) return Error{"listen tcp " + address + ":" + std::to_string(port) + ": " + error.message()};
  return std::unique_ptr<Server>(new Server(std::move(core)));
}

Server::Server(std::shared_ptr<Core> core) : core_(std::move(core)) {}

Server::~Server() {
  if (core_->ioThread.joinable()) shutdown(std::chrono::milliseconds(0));
}

std::uint16_t Server::port() const { return core_->port; }

Status Server::start(RouteSet routes, std::function<void(const std::string&)> onServeError) {
  core_->routes = std::move(routes);
  core_->onServeError = std::move(onServeError);
  try {
    core_->ioThread = std::thread([core = core_] {
      for (;;) {
        try {
          core->io.run();
          return;
        } catch (const std::exception& exception) {
          if (core->onServeError) core->onServeError(exception.what());
        }
      }
    });
  } catch (const std::system_error& error) {
    return Error{threadStartFailure(error)};
  }
  // Accepting begins once the thread that runs it exists.
  asio::post(core_->io, [core = core_] { core->accept(core); });
  return {};
}

bool Server::shutdown(std::chrono::milliseconds limit) {
  if (!core_->ioThread.joinable()) return true;
  auto core = core_;
  {
    std::lock_guard lock(core->mutex);
    core->stopping = true;
  }
  asio::post(core->io, [core] {
    boost::system::error_code ignored;
    core->acceptor.close(ignored);
    core->retryTimer.cancel();
    const auto open = core->openConnections();
    for (const auto& connection : open) connection->closeIfIdle();
  });
  bool finished;
  {
    std::unique_lock lock(core->mutex);
    finished = core->requestsDone.wait_for(lock, limit, [&] { return core->requestsInProgress == 0; });
    core->stopped = true;
  }
  // Whatever is still open is closed; handlers still running find the server stopped and
  // drop their answers.
  asio::post(core->io, [core] {
    const auto open = core->openConnections();
    for (const auto& connection : open) connection->close();
    core->work.reset();
    core->io.stop();
  });
  core->ioThread.join();
  // Run what was queued before the stop so that no queued work keeps connections alive.
  core->io.restart();
  core->io.poll();
  return finished;
}

}  // namespace lanvex::http
