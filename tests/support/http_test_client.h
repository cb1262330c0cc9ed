// A small HTTP/1.1 client for tests that talk to a real server on 127.0.0.1, with access to the
// raw connection for tests of partial or slow requests.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lanvex::testing {

struct HttpReply {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool closed = false;  // the server closed the connection after this reply

  // The first value of the header, letter case ignored; empty when absent.
  std::string header(const std::string& name) const;
  int headerCount(const std::string& name) const;
};

// One TCP connection to 127.0.0.1:port.
class RawConnection {
 public:
  explicit RawConnection(std::uint16_t port);
  ~RawConnection();

  void send(const std::string& bytes);
  // Reads one reply; status 0 when the connection closed or failed first.
  HttpReply readReply(bool headRequest = false);
  // Waits up to `limit` for the server to close the connection; answers whether it did.
  bool waitForClose(std::chrono::milliseconds limit);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Sends one request on a new connection and reads the reply.
HttpReply sendRequest(std::uint16_t port, const std::string& method, const std::string& target,
                      const std::map<std::string, std::string>& headers = {}, const std::string& body = "");

// The request text as a client writes it, with Host 127.0.0.1:port unless headers name a Host.
std::string requestText(std::uint16_t port, const std::string& method, const std::string& target,
                        const std::map<std::string, std::string>& headers = {}, const std::string& body = "");

}  // namespace lanvex::testing
