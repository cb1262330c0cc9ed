#include "support/http_test_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>


namespace lanvex::testing {

namespace asio = boost::asio;
namespace bhttp = boost::beast::http;

namespace {

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::string HttpReply::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (lower(key) == lower(name)) return value;
  }
  return {};
}

int HttpReply::headerCount(const std::string& name) const {
  int count = 0;
  for (const auto& [key, value] : headers) count += lower(key) == lower(name) ? 1 : 0;
  return count;
}

struct RawConnection::State {
  asio::io_context io;
  asio::ip::tcp::socket socket{io};
  boost::beast::flat_buffer buffer;
};

RawConnection::RawConnection(std::uint16_t port) : state_(std::make_unique<State>()) {
  state_->socket.connect({asio::ip::make_address("127.0.0.1"), port});
}

RawConnection::~RawConnection() = default;

void RawConnection::send(const std::string& bytes) {
  boost::system::error_code ignored;
  asio::write(state_->socket, asio::buffer(bytes), ignored);
}

HttpReply RawConnection::readReply(bool headRequest) {
  bhttp::response_parser<bhttp::string_body> parser;
  parser.body_limit(64 * 1024 * 1024);
  parser.skip(headRequest);
  boost::system::error_code error;
  bhttp::read(state_->socket, state_->buffer, parser, error);
  HttpReply reply;
  if (error) return reply;
  const auto& message = parser.get();
  reply.status = static_cast<int>(message.result_int());
  for (const auto& field : message) reply.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  reply.body = message.body();
  reply.closed = !message.keep_alive();
  return reply;
}

bool RawConnection::waitForClose(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char scratch[4096];
  for (;;) {
    bool answered = false;
    bool closed = false;
    state_->socket.async_read_some(asio::buffer(scratch), [&](const boost::system::error_code& error, std::size_t n) {
      answered = true;
      closed = error || n == 0;
    });
    state_->io.restart();
    state_->io.run_until(deadline);
    if (!answered) {
      // Out of time: the read is cancelled and its handler run before the buffer goes.
      boost::system::error_code ignored;
      state_->socket.cancel(ignored);
      state_->io.restart();
      state_->io.run();
      return false;
    }
    if (closed) return true;
  }
}

std::string requestText(std::uint16_t port, const std::string& method, const std::string& target,
                        const std::map<std::string, std::string>& headers, const std::string& body) {
  std::string text = method + " " + target + " HTTP/1.1\r\n";
  bool hasHost = false;
  for (const auto& [name, value] : headers) hasHost = hasHost || lower(name) == "host";
  if (!hasHost) text += "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  for (const auto& [name, value] : headers) text += name + ": " + value + "\r\n";
  if (!body.empty() || method == "POST") text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  text += "\r\n";
  text += body;
  return text;
}

HttpReply sendRequest(std::uint16_t port, const std::string& method, const std::string& target,
                      const std::map<std::string, std::string>& headers, const std::string& body) {
  RawConnection connection(port);
  connection.send(requestText(port, method, target, headers, body));
  return connection.readReply(method == "HEAD");
}

}  // namespace lanvex::testing
