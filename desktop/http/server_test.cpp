/*
 * Drives the server over real loopback sockets and checks what a client sees: status, headers,
 * body and whether the connection is closed. The fixture starts a server on a port the system
 * picks, with one handler that echoes the request, fails, decodes JSON or blocks, depending on the
 * path. Blocking is controlled by a shared promise: a test waits until the handler counter shows
 * that handlers are inside, then fulfils the promise to let them go. Teardown fulfils it again, so
 * a test that has released the handlers itself must first put a fresh promise in place. Timing
 * tests shorten or lengthen the limits before starting the server.
 */
#include "http/server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <stdexcept>
#include <thread>

#include "http/protections.h"
#include "http/request_body.h"
#include "support/http_test_client.h"

namespace lanvex::http {
namespace {

using namespace std::chrono_literals;
using testing::RawConnection;
using testing::requestText;
using testing::sendRequest;

// A server whose handler echoes what it saw; "/block" waits until released (at most 5 s). Only
// "/block" may block: every other request is answered on the I/O thread.
class ServerTest : public ::testing::Test {
 protected:
  // A failed ASSERT returns from this helper alone, so the calling test goes on, possibly with a
  // null `server_`; that is why TearDown checks the pointer.
  void startServer(ServerLimits limits = {}) {
    auto result = Server::listen("127.0.0.1", 0, limits);
    ASSERT_TRUE(result) << result.error().message;
    server_ = std::move(*result);
    const Status started = server_->start(RouteSet{[this](Request& request, Response& response) { handle(request, response); },
                                                   [](const Request& request) {
                                                     // The second value picks the thread. True sends the
                                                     // request to a handler thread; false runs `handle`
                                                     // on the I/O thread, where any wait would hold up
                                                     // all connections.
                                                     return Dispatch{nullptr, request.path == "/block"};
                                                   }});
    ASSERT_TRUE(started) << started.error().message;
  }

  void handle(Request& request, Response& response) {
    if (request.path == "/block") {
      // A copy: a handler the server gave up on may outlive the test's fixture.
      const std::shared_future<void> release = release_;
      // Counted after the copy above. Once a test sees the count, this handler no longer touches
      // the fixture, so the promise can be replaced or the fixture destroyed while it waits.
      ++blockedHandlers_;
      // The result of the wait is ignored: after 5 s without a release the answer is "released"
      // all the same.
      release.wait_for(5s);
      response.body = "released";
      return;
    }
    // The server turns the exception into a 500 answer.
    if (request.path == "/throw") throw std::runtime_error("a handler that fails");
    if (request.path == "/json") {
      // Like the dashboard's routes: the handler words its own refusal.
      std::string name;
      json::FieldSet fields;
      fields.field("name", name);
      const Status status = decodeBody(response, request, fields);
      // For a body over the limit the server passes on an empty body with `bodyTooLarge` set, and
      // the refusal text comes from the decoding status.
      response.status = status ? 200 : 400;
      response.body = status ? "name=" + name : status.error().message;
      return;
    }
    response.setHeader("X-Method", request.method);
    response.setHeader("X-Host", request.host);
    response.body = "path=" + request.path + " query=" + request.query + " body=" + std::to_string(request.body.size());
  }

  // The handlers are released before the stop, so that shutdown need not wait for them.
  // `set_value` throws on a promise that is already fulfilled. A server the test has already shut
  // down returns at once, since its I/O thread is joined.
  void TearDown() override {
    releasePromise_.set_value();
    if (server_) server_->shutdown(1s);
  }

  std::uint16_t port() const { return server_->port(); }

  std::unique_ptr<Server> server_;
  std::promise<void> releasePromise_;
  // Must stay declared after `releasePromise_`, from which it is initialised. It keeps the first
  // promise's state even when a test assigns a new promise.
  std::shared_future<void> release_ = releasePromise_.get_future().share();
  std::atomic<int> blockedHandlers_{0};
};

TEST_F(ServerTest, HandsRequestsToTheHandlerAndKeepsConnectionsAlive) {
  startServer();
  RawConnection connection(port());
  connection.send(requestText(port(), "GET", "/a/b?x=1&y"));
  auto reply = connection.readReply();
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "path=/a/b query=x=1&y body=0");
  EXPECT_EQ(reply.header("X-Host"), "127.0.0.1:" + std::to_string(port()));
  EXPECT_FALSE(reply.closed);
  // The method is no standard one; the server hands on its text, so it reaches the handler
  // unchanged.
  connection.send(requestText(port(), "BREW", "/pot", {}, "abc"));
  reply = connection.readReply();
  EXPECT_EQ(reply.header("X-Method"), "BREW");
  EXPECT_EQ(reply.body, "path=/pot query= body=3");
}

TEST_F(ServerTest, HeadAnswersCarryTheLengthButNoBody) {
  startServer();
  RawConnection connection(port());
  connection.send(requestText(port(), "HEAD", "/x"));
  const auto reply = connection.readReply(true);
  EXPECT_EQ(reply.status, 200);
  // The length the same GET would have: "path=/x query= body=0" is 21 characters.
  EXPECT_EQ(reply.header("Content-Length"), "21");
  EXPECT_TRUE(reply.body.empty());
  // The connection stays usable: no stray body bytes precede the next answer.
  connection.send(requestText(port(), "GET", "/y"));
  EXPECT_EQ(connection.readReply().body, "path=/y query= body=0");
}

TEST_F(ServerTest, HeaderBlockLimit) {
  startServer();
  const std::string start = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: ";
  const std::string end = "\r\n\r\n";
  // Makes the whole block exactly 16384 bytes: 40 for `start`, 4 for `end` and 16340 of padding.
  // One byte more gives 16385, which is refused with 431.
  const std::size_t fill = 16384 - start.size() - end.size();
  auto reply = sendRequest(port(), "GET", "/", {{"X-Pad", std::string(fill - 28, 'a')}});
  EXPECT_EQ(reply.status, 200);
  RawConnection exact(port());
  exact.send(start + std::string(fill, 'a') + end);
  EXPECT_EQ(exact.readReply().status, 200);
  RawConnection over(port());
  over.send(start + std::string(fill + 1, 'a') + end);
  reply = over.readReply();
  EXPECT_EQ(reply.status, 431);
  EXPECT_TRUE(reply.closed);
}

TEST_F(ServerTest, MalformedRequestsAreRefused) {
  startServer();
  const std::pair<std::string, int> cases[] = {
      {"GET / HTTP/1.1\r\n\r\n", 400},                                   // no Host in HTTP/1.1
      {"GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},             // two Host headers
      {"GET * HTTP/1.1\r\nHost: a\r\n\r\n", 400},                         // not a path
      {"GET /%zz HTTP/1.1\r\nHost: a\r\n\r\n", 400},                      // broken escape
      {"GET /x HTTP/1.0\r\n\r\n", 200},                                   // HTTP/1.0 needs no Host
      {"GET http://localhost:1/abs?q HTTP/1.1\r\nHost: evil\r\n\r\n", 200},  // absolute target names the host
  };
  for (const auto& [text, status] : cases) {
    SCOPED_TRACE(text);
    RawConnection connection(port());
    connection.send(text);
    const auto reply = connection.readReply();
    EXPECT_EQ(reply.status, status);
    // Just the absolute target is checked further: its host replaces the Host header "evil", and
    // "/abs?q" is split into path and query.
    if (status == 200 && text.find("abs") != std::string::npos) {
      EXPECT_EQ(reply.header("X-Host"), "localhost:1");
      EXPECT_EQ(reply.body, "path=/abs query=q body=0");
    }
  }
}

TEST_F(ServerTest, SlowHeaderAndIdleConnectionsAreCutOff) {
  ServerLimits limits;
  limits.headerTimeout = 300ms;
  limits.idleTimeout = 300ms;
  startServer(limits);

  RawConnection halfHeader(port());
  // The blank line is missing, so the header never ends and its deadline closes the connection
  // without an answer.
  halfHeader.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(halfHeader.waitForClose(5s));
  // The server's clock may start before `started` is taken, so slightly less than the 300 ms limit
  // is accepted.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 250ms);

  RawConnection idle(port());
  idle.send(requestText(port(), "GET", "/"));
  EXPECT_EQ(idle.readReply().status, 200);
  EXPECT_TRUE(idle.waitForClose(5s));

  // Sending nothing at all counts against the header limit too.
  RawConnection silent(port());
  EXPECT_TRUE(silent.waitForClose(5s));
}

TEST_F(ServerTest, DefaultLimitsAreTheDashboardOnes) {
  const ServerLimits limits;
  EXPECT_EQ(limits.headerTimeout, 5s);
  EXPECT_EQ(limits.requestTimeout, 10s);
  EXPECT_EQ(limits.writeTimeout, 45s);
  EXPECT_EQ(limits.idleTimeout, 30s);
  EXPECT_EQ(limits.headerLimit, 16384u);
}

TEST_F(ServerTest, ABlockedHandlerDelaysNoOtherRequest) {
  startServer();
  std::vector<std::unique_ptr<RawConnection>> blocked;
  for (int i = 0; i < 3; ++i) {
    blocked.push_back(std::make_unique<RawConnection>(port()));
    blocked.back()->send(requestText(port(), "GET", "/block"));
  }
  while (blockedHandlers_ < 3) std::this_thread::sleep_for(1ms);
  for (int i = 0; i < 20; ++i) {
    // Were the blocked handlers on the I/O thread, these requests would have to wait for them.
    EXPECT_EQ(sendRequest(port(), "GET", "/api/status").status, 200);
  }
  releasePromise_.set_value();
  for (auto& connection : blocked) EXPECT_EQ(connection->readReply().body, "released");
  // TearDown fulfils the promise once more, which needs one not yet used.
  releasePromise_ = {};
}

TEST_F(ServerTest, GracefulStopWaitsForRequestsInProgressWithinTheLimit) {
  startServer();
  RawConnection idle(port());
  idle.send(requestText(port(), "GET", "/"));
  ASSERT_EQ(idle.readReply().status, 200);
  RawConnection busy(port());
  busy.send(requestText(port(), "GET", "/block"));
  while (blockedHandlers_ < 1) std::this_thread::sleep_for(1ms);

  // `shutdown` blocks until the busy request ends, so it runs on another thread while this one
  // watches the connections.
  auto stopping = std::async(std::launch::async, [&] { return server_->shutdown(3s); });
  EXPECT_TRUE(idle.waitForClose(2s));  // idle connections close at once
  std::this_thread::sleep_for(100ms);
  releasePromise_.set_value();
  releasePromise_ = {};
  const auto reply = busy.readReply();
  EXPECT_EQ(reply.body, "released");
  // The answer is written while the server is stopping, so keep-alive is turned off for it.
  EXPECT_TRUE(reply.closed);
  EXPECT_TRUE(stopping.get());
  // The listening socket is closed by now, so a new connection cannot be made.
  EXPECT_THROW(RawConnection late(port()), std::exception);
}

TEST_F(ServerTest, GracefulStopGivesUpAfterTheLimit) {
  startServer();
  RawConnection busy(port());
  busy.send(requestText(port(), "GET", "/block"));
  while (blockedHandlers_ < 1) std::this_thread::sleep_for(1ms);
  // The handler is still waiting when the 200 ms run out, so the stop reports false and closes the
  // connection. Once TearDown releases the handler, it finds the server stopped and drops its
  // answer.
  EXPECT_FALSE(server_->shutdown(200ms));
  EXPECT_TRUE(busy.waitForClose(2s));
}

TEST_F(ServerTest, BodiesUpToTheLimitReachTheHandler) {
  startServer();
  const std::string prefix = R"({"name":")";
  const std::string suffix = R"("})";
  const std::string exact = prefix + std::string(65536 - prefix.size() - suffix.size(), 'n') + suffix;
  ASSERT_EQ(exact.size(), 65536u);
  RawConnection connection(port());
  connection.send(requestText(port(), "POST", "/json", {}, exact));
  auto reply = connection.readReply();
  EXPECT_EQ(reply.status, 200);
  EXPECT_FALSE(reply.closed);

  // Past the limit the handler still answers, in its own words, and the connection closes.
  const std::string over = prefix + std::string(65537 - prefix.size() - suffix.size(), 'n') + suffix;
  // The announced length of 65537 is enough for the server to skip reading the body; with the body
  // unread, the connection cannot be reused.
  connection.send(requestText(port(), "POST", "/json", {}, over));
  reply = connection.readReply();
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.body, "request body too large");
  EXPECT_TRUE(reply.closed);

  std::string chunked = "POST /json HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Each chunk is hex 1000, or 4096 bytes. Sixteen would make exactly 65536 and fit; the
  // seventeenth passes the limit. No length is announced, so the excess shows up during reading.
  for (int i = 0; i < 17; ++i) chunked += "1000\r\n" + std::string(4096, ' ') + "\r\n";
  chunked += "0\r\n\r\n";
  RawConnection chunks(port());
  chunks.send(chunked);
  reply = chunks.readReply();
  EXPECT_EQ(reply.body, "request body too large");
  EXPECT_TRUE(reply.closed);
}

TEST_F(ServerTest, FramingThatCannotBeTrustedIsRefused) {
  startServer();
  // In both cases the end of the body is unclear, so what follows could be mistaken for a new
  // request. The server must answer once and close.
  const std::pair<std::string, int> cases[] = {
      {"POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip\r\n\r\nGET /smuggled HTTP/1.1\r\nHost: a\r\n\r\n", 501},
      {"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
  };
  for (const auto& [text, status] : cases) {
    SCOPED_TRACE(text);
    RawConnection connection(port());
    connection.send(text);
    const auto reply = connection.readReply();
    EXPECT_EQ(reply.status, status);
    EXPECT_TRUE(reply.closed);
    EXPECT_TRUE(connection.waitForClose(2s));
  }
}

// Every header that the dashboard's protections put on an answer, with its value.
HeaderList securityHeaders() {
  // Taken from the function the server itself uses, so the expected list follows any change to it.
  Response response;
  setSecurityHeaders(response);
  return response.headers;
}

TEST_F(ServerTest, TheServersOwnRefusalsCarryTheSecurityHeaders) {
  startServer();
  const std::pair<std::string, int> cases[] = {
      {"GET / HTTP/1.1\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: " + std::string(16384, 'a') + "\r\n\r\n", 431},
      {"POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip\r\n\r\n", 501},
      {"GET /throw HTTP/1.1\r\nHost: a\r\n\r\n", 500},
  };
  for (const auto& [text, status] : cases) {
    SCOPED_TRACE(status);
    RawConnection connection(port());
    connection.send(text);
    const auto reply = connection.readReply();
    EXPECT_EQ(reply.status, status);
    for (const auto& [name, value] : securityHeaders()) {
      // The server's `write` inserts headers without replacing equal names, so a header set twice
      // on the way would be sent twice.
      EXPECT_EQ(reply.headerCount(name), 1) << name;
      EXPECT_EQ(reply.header(name), value) << name;
    }
  }
}

TEST_F(ServerTest, EndlessChunkLinesAreCutOff) {
  startServer();
  RawConnection connection(port());
  // The chunk line never ends, and its bytes do not count as body. What stops it is the buffer's
  // cap, 2 * 16384 + 16384 = 49152 bytes, well below the 262144 sent next.
  connection.send("POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n1;a=");
  for (int i = 0; i < 64; ++i) connection.send(std::string(4096, 'x'));
  EXPECT_EQ(connection.readReply().status, 400);
}

TEST_F(ServerTest, AtTheConnectionCapTheLongestIdleConnectionGivesWay) {
  ServerLimits limits;
  limits.connectionLimit = 4;
  startServer(limits);
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 4; ++i) {
    idle.push_back(std::make_unique<RawConnection>(port()));
    idle.back()->send(requestText(port(), "GET", "/"));
    ASSERT_EQ(idle.back()->readReply().status, 200);
  }
  // The newcomer counts towards the cap, so the fourth connection already reaches 4 and pushes out
  // the first, which has been idle longest. This request then displaces the next in line.
  EXPECT_EQ(sendRequest(port(), "GET", "/api/status").status, 200);
  EXPECT_TRUE(idle.front()->waitForClose(2s));
}

TEST_F(ServerTest, AtTheCapTricklingHeadersGiveWayToAFreshRequest) {
  // Headers that never finish would hold their slots far longer than this test runs.
  ServerLimits limits;
  limits.connectionLimit = 64;
  // With deadlines this long, slots can be freed in time only by eviction, not by a timeout.
  limits.headerTimeout = 10min;
  limits.requestTimeout = 10min;
  startServer(limits);
  std::vector<std::unique_ptr<RawConnection>> tricklers;
  for (int i = 0; i < 300; ++i) {
    tricklers.push_back(std::make_unique<RawConnection>(port()));
    tricklers.back()->send("GET /slow HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  }
  // Each sends one more header line every half second, and never the blank line that ends them.
  std::atomic<bool> trickling{true};
  std::thread trickle([&] {
    for (int line = 0; trickling; ++line) {
      for (auto& connection : tricklers) connection->send("X-Line-" + std::to_string(line) + ": x\r\n");
      // The half second is slept in 10 ms steps so that the thread notices the end quickly.
      for (int pause = 0; pause < 50 && trickling; ++pause) std::this_thread::sleep_for(10ms);
    }
  });
  std::this_thread::sleep_for(1s);  // two rounds of lines: every slot holds a header in progress

  auto fresh = std::async(std::launch::async, [&] { return sendRequest(port(), "GET", "/api/status"); });
  const bool answered = fresh.wait_for(30s) == std::future_status::ready;
  trickling = false;
  // Joined before the ASSERT below, which may return early: destroying a thread that is still
  // joinable ends the process.
  trickle.join();
  ASSERT_TRUE(answered) << "the fresh request waited behind the trickling headers";
  EXPECT_EQ(fresh.get().body, "path=/api/status query= body=0");
  server_->shutdown(1s);  // also releases a request left waiting in the listen queue
}

TEST_F(ServerTest, AnswersExpectContinueBeforeTheBody) {
  startServer();
  RawConnection connection(port());
  // The body is held back on purpose: the server must send the interim 100 after the header alone,
  // and then read the two bytes.
  connection.send("POST /json HTTP/1.1\r\nHost: 127.0.0.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n");
  const auto interim = connection.readReply();
  EXPECT_EQ(interim.status, 100);
  connection.send("{}");
  EXPECT_EQ(connection.readReply().status, 200);
}

}  // namespace
}  // namespace lanvex::http
