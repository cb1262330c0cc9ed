#include "digest_server/http_server.h"

#include <condition_variable>
#include <exception>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

namespace lanvex {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

constexpr std::size_t headerLimit = 16 * 1024;
constexpr std::uint64_t bodyLimit = 16 * 1024 * 1024;

HttpResponse internalError(const HttpRequest& request, std::string_view reason) {
  HttpResponse response(http::status::internal_server_error, request.version());
  response.set(http::field::content_type, "text/plain");
  response.body() = reason;
  return response;
}

}  // namespace

struct HttpServer::State {
  // One accepted connection and the thread that serves it.
  struct Worker {
    std::thread thread;
    // While it serves, so that a stop can end a read that blocks on its connection.
    tcp::socket* connection = nullptr;
    bool finished = false;
  };

  explicit State(Handler givenHandler) : handler(std::move(givenHandler)) {}

  const Handler handler;
  asio::io_context io;
  tcp::acceptor acceptor{io};
  tcp::endpoint wakeEndpoint;
  unsigned short port = 0;
  std::thread acceptThread;

  mutable std::mutex mutex;
  mutable std::condition_variable stopping;
  bool stopRequested = false;
  std::list<Worker> workers;
  std::size_t connectionCount = 0;

  void acceptLoop() {
    while (true) {
      tcp::socket socket(io);
      boost::system::error_code error;
      acceptor.accept(socket, error);
      const std::lock_guard lock(mutex);
      if (stopRequested) return;
      if (error) continue;
      reapFinishedWorkers();
      Worker& worker = workers.emplace_back();
      const std::size_t number = connectionCount++;
      worker.thread = std::thread([this, &worker, number, connection = std::move(socket)]() mutable {
        serve(std::move(connection), number, worker);
      });
    }
  }

  // Called with `mutex` held; a finished worker no longer needs the lock, so joining it is quick.
  void reapFinishedWorkers() {
    for (auto worker = workers.begin(); worker != workers.end();) {
      if (!worker->finished) {
        ++worker;
        continue;
      }
      worker->thread.join();
      worker = workers.erase(worker);
    }
  }

  void serve(tcp::socket socket, std::size_t number, Worker& worker) {
    {
      const std::lock_guard lock(mutex);
      if (stopRequested) {
        worker.finished = true;
        return;
      }
      worker.connection = &socket;
    }
    boost::beast::flat_buffer buffer;
    HttpConnection connection;
    connection.number = number;
    while (true) {
      http::request_parser<http::string_body> parser;
      parser.header_limit(headerLimit);
      parser.body_limit(bodyLimit);
      boost::system::error_code error;
      http::read(socket, buffer, parser, error);
      if (error) break;
      const HttpRequest request = parser.release();
      HttpResponse response = answer(request, connection);
      response.keep_alive(request.keep_alive());
      response.prepare_payload();
      http::write(socket, response, error);
      if (connection.afterResponse) std::exchange(connection.afterResponse, nullptr)();
      if (error || !request.keep_alive()) break;
    }
    const std::lock_guard lock(mutex);
    worker.connection = nullptr;
    boost::system::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
    worker.finished = true;
  }

  HttpResponse answer(const HttpRequest& request, HttpConnection& connection) const {
    try {
      return handler(request, connection);
    } catch (const std::exception& failure) {
      return internalError(request, failure.what());
    }
  }
};

HttpServer::HttpServer(std::unique_ptr<State> state) : state_(std::move(state)) {}

Result<std::unique_ptr<HttpServer>> HttpServer::start(std::string_view address, unsigned short port, Handler handler) {
  auto state = std::make_unique<State>(std::move(handler));
  const std::string where = "listen tcp " + std::string(address) + ":" + std::to_string(port) + ": ";
  boost::system::error_code error;
  const asio::ip::address ip = asio::ip::make_address(address, error);
  if (error) return Error{where + error.message()};
  const tcp::endpoint endpoint(ip, port);
  state->acceptor.open(endpoint.protocol(), error);
  if (!error) state->acceptor.set_option(tcp::acceptor::reuse_address(true), error);
  if (!error) state->acceptor.bind(endpoint, error);
  if (!error) state->acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) return Error{where + error.message()};
  state->port = state->acceptor.local_endpoint(error).port();
  if (error) return Error{where + error.message()};
  // A connection of our own wakes the blocked accept at the end; an unspecified address is
  // reached through the loopback address of its family.
  const asio::ip::address wakeAddress = !ip.is_unspecified() ? ip
                                        : ip.is_v4()         ? asio::ip::address(asio::ip::address_v4::loopback())
                                                             : asio::ip::address(asio::ip::address_v6::loopback());
  state->wakeEndpoint = tcp::endpoint(wakeAddress, state->port);
  state->acceptThread = std::thread([raw = state.get()] { raw->acceptLoop(); });
  return std::unique_ptr<HttpServer>(new HttpServer(std::move(state)));
}

HttpServer::~HttpServer() {
  {
    const std::lock_guard lock(state_->mutex);
    state_->stopRequested = true;
  }
  state_->stopping.notify_all();
  {
    boost::system::error_code ignored;
    tcp::socket waker(state_->io);
    waker.connect(state_->wakeEndpoint, ignored);
  }
  state_->acceptThread.join();
  {
    // Shutting a socket down ends a read that blocks on it in its connection's thread on POSIX;
    // Windows needs the socket closed for that.
    const std::lock_guard lock(state_->mutex);
    for (const State::Worker& worker : state_->workers) {
      if (worker.connection == nullptr) continue;
      boost::system::error_code ignored;
      worker.connection->shutdown(tcp::socket::shutdown_both, ignored);
      worker.connection->close(ignored);
    }
  }
  for (State::Worker& worker : state_->workers) worker.thread.join();
}

unsigned short HttpServer::port() const { return state_->port; }

bool HttpServer::pause(std::chrono::milliseconds duration) const {
  std::unique_lock lock(state_->mutex);
  return !state_->stopping.wait_for(lock, duration, [this] { return state_->stopRequested; });
}

}  // namespace lanvex
