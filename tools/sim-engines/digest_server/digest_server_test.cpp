#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <gtest/gtest.h>

#include "digest_server/digest_http.h"
#include "digest_server/http_server.h"
#include "rpc/digest_auth.h"

namespace lanvex {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

const DigestCredentials credentials{"lanvex", "node-password"};

// One client TCP connection that sends POST requests and reads their answers.
class Connection {
 public:
  explicit Connection(unsigned short port) : socket_(io_) {
    socket_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  }

  HttpResponse post(std::string_view target, const std::string& authorization = {}) {
    http::request<http::string_body> request(http::verb::post, target, 11);
    request.set(http::field::host, "127.0.0.1");
    request.set(http::field::content_type, "application/json");
    if (!authorization.empty()) request.set(http::field::authorization, authorization);
    request.body() = "{}";
    request.prepare_payload();
    http::write(socket_, request);
    HttpResponse response;
    http::read(socket_, buffer_, response);
    return response;
  }

 private:
  asio::io_context io_;
  tcp::socket socket_;
  boost::beast::flat_buffer buffer_;
};

class DigestServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DigestGuardSettings settings;
    settings.password = credentials.password;
    guard_ = std::make_unique<DigestGuard>(settings);
    Result<std::unique_ptr<HttpServer>> started =
        HttpServer::start("127.0.0.1", 0, [this](const HttpRequest& request, HttpConnection& connection) {
          if (std::optional<HttpResponse> refusal = digestRefusal(*guard_, request, connection)) return *refusal;
          HttpResponse response(http::status::ok, request.version());
          response.body() = R"({"status":"OK"})";
          return response;
        });
    ASSERT_TRUE(started) << started.error().message;
    server_ = std::move(*started);
  }

  // A proof for `target` answering the challenge of a 401.
  static std::string proofFor(const HttpResponse& unauthorized, std::string_view target,
                              const DigestCredentials& who = credentials) {
    const Result<DigestChallenge> challenge = parseDigestChallenge(unauthorized[http::field::www_authenticate]);
    EXPECT_TRUE(challenge);
    const Result<std::string> proof = authorization(who, "POST", target, *challenge);
    EXPECT_TRUE(proof);
    return *proof;
  }

  std::unique_ptr<DigestGuard> guard_;
  std::unique_ptr<HttpServer> server_;
};

TEST_F(DigestServerTest, ChallengesLikeAnEngineWithAFreshNoncePerChallenge) {
  Connection connection(server_->port());
  const HttpResponse first = connection.post("/get_info");
  const HttpResponse second = connection.post("/get_info");
  ASSERT_EQ(first.result_int(), 401);
  EXPECT_EQ(first[http::field::content_type], "text/html");
  EXPECT_EQ(first.body(), unauthorizedPage);
  const Result<DigestChallenge> challenge = parseDigestChallenge(first[http::field::www_authenticate]);
  ASSERT_TRUE(challenge) << challenge.error().message;
  EXPECT_EQ(challenge->at("qop"), "auth");
  EXPECT_EQ(challenge->at("algorithm"), "MD5");
  EXPECT_EQ(challenge->at("realm"), "lanvex-engine");
  EXPECT_EQ(challenge->at("nonce").size(), 32u);
  EXPECT_FALSE(challenge->contains("stale"));
  EXPECT_NE(parseDigestChallenge(second[http::field::www_authenticate])->at("nonce"), challenge->at("nonce"));
}

TEST_F(DigestServerTest, HonoursANonceOnceAndOnlyOnTheConnectionThatReceivedIt) {
  Connection first(server_->port());
  Connection second(server_->port());
  const std::string proof = proofFor(first.post("/get_info"), "/get_info");

  const HttpResponse elsewhere = second.post("/get_info", proof);
  EXPECT_EQ(elsewhere.result_int(), 401);
  EXPECT_NE(elsewhere[http::field::www_authenticate].find("stale=true"), std::string_view::npos);

  const HttpResponse here = first.post("/get_info", proof);
  EXPECT_EQ(here.result_int(), 200);
  EXPECT_EQ(here.body(), R"({"status":"OK"})");

  const HttpResponse replayed = first.post("/get_info", proof);
  EXPECT_EQ(replayed.result_int(), 401);
  EXPECT_NE(replayed[http::field::www_authenticate].find("stale=true"), std::string_view::npos);
}

TEST_F(DigestServerTest, RefusesAWrongPasswordOrAProofForAnotherTarget) {
  Connection connection(server_->port());
  const struct {
    const char* name;
    DigestCredentials who;
    const char* provenTarget;
  } cases[] = {
      {"wrong password", {"lanvex", "guess"}, "/get_info"},
      {"wrong user", {"admin", credentials.password}, "/get_info"},
      {"other target", credentials, "/stop_daemon"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string proof = proofFor(connection.post("/get_info"), c.provenTarget, c.who);
    const HttpResponse refused = connection.post("/get_info", proof);
    EXPECT_EQ(refused.result_int(), 401);
    EXPECT_EQ(refused[http::field::www_authenticate].find("stale=true"), std::string_view::npos);
  }
}

}  // namespace
}  // namespace lanvex
