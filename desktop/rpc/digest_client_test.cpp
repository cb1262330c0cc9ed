#include "rpc/digest_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <curl/curl.h>

#include "rpc/rpc_decode.h"
#include "support/digest_test_server.h"

namespace lanvex {
namespace {

using testing::DigestServerOptions;
using testing::DigestTestServer;
using testing::SeenRequest;

constexpr std::string_view requestBody = R"({"id":"0","jsonrpc":"2.0","method":"get_address","params":{}})";

DigestClient engineClient(std::chrono::milliseconds timeout = DigestClient::defaultExchangeTimeout) {
  const DigestServerOptions defaults;
  return DigestClient(defaults.username, defaults.password, timeout);
}

// Both requests of a call carry the same body and content type, and the proof travels on the
// connection that carried its challenge.
void expectChallengeAnswered(const std::vector<SeenRequest>& seen, std::string_view target) {
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[0].header("Authorization"));
  EXPECT_TRUE(seen[1].header("Authorization"));
  EXPECT_TRUE(seen[1].authenticated);
  EXPECT_EQ(seen[0].connection, seen[1].connection);
  for (const SeenRequest& request : seen) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, target);
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.body, requestBody);
  }
}

TEST(DigestClient, AnswersEachChallengeForm) {
  struct Case {
    const char* name;
    const char* algorithm;
    const char* qop;
    const char* opaque;
    const char* realm;
    const char* target;
  };
  const Case cases[] = {
      {"no algorithm named", "", "auth", "", "lanvex-engine", "/json_rpc"},
      {"MD5 with opaque", "MD5", "auth", "5ccc069c403ebaf9f0171e9517f40e41", "lanvex-engine", "/json_rpc"},
      {"MD5-sess", "MD5-sess", "auth", "", "lanvex-engine", "/json_rpc"},
      {"md5-sess among several qop offers", "md5-sess", "auth,auth-int", "o", "lanvex-engine", "/get_info"},
      {"no qop", "MD5", "", "", "lanvex-engine", "/get_info"},
      {"only auth-int offered", "", "auth-int", "", "lanvex-engine", "/json_rpc"},
      {"escaped quotes in the realm", "", "auth", "", R"(engine \"main\")", "/json_rpc"},
      {"query in the URI", "", "auth", "", "lanvex-engine", "/mining_status?verbose=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DigestServerOptions options;
    options.algorithm = c.algorithm;
    options.qop = c.qop;
    options.opaque = c.opaque;
    options.realm = c.realm;
    const DigestTestServer server(options);
    const Result<std::string> answer = engineClient().post(server.url(c.target), requestBody);
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(*answer, options.body);
    expectChallengeAnswered(server.requests(), c.target);
  }
}

TEST(DigestClient, SendsOneRequestToAnEngineThatAnswersAtOnce) {
  DigestServerOptions options;
  options.requireAuthentication = false;
  options.body = R"({"height":1200,"status":"OK"})";
  const DigestTestServer server(options);
  const Result<std::string> answer = engineClient().post(server.url("/get_info"), "{}");
  ASSERT_TRUE(answer) << answer.error().message;
  EXPECT_EQ(*answer, options.body);
  const std::vector<SeenRequest> seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(seen[0].header("Authorization"));
}

TEST(DigestClient, StopsAtAnUnusableChallenge) {
  struct Case {
    const char* challenge;
    const char* error;
  };
  const Case cases[] = {
      {"", "local RPC did not offer Digest authentication"},
      {R"(Basic realm="engine")", "local RPC did not offer Digest authentication"},
      {"Digest", "local RPC did not offer Digest authentication"},
      {R"(Digest realm="engine", nonce="abc)", "malformed Digest challenge"},
      {R"(Digest realm="engine")", "incomplete Digest challenge"},
      {R"(Digest realm="engine", nonce="abc", algorithm=SHA-256)", "unsupported Digest algorithm SHA-256"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.challenge);
    DigestServerOptions options;
    options.challengeHeader = c.challenge;
    const DigestTestServer server(options);
    const Result<std::string> answer = engineClient().post(server.url("/json_rpc"), requestBody);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, c.error);
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

TEST(DigestClient, GivesUpAfterASecondChallenge) {
  DigestServerOptions options;
  options.challengeAgain = true;
  const DigestTestServer server(options);
  const Result<std::string> answer = engineClient().post(server.url("/json_rpc"), requestBody);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message, "local RPC returned HTTP 401");
  const std::vector<SeenRequest> seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[1].authenticated);
}

TEST(DigestClient, WrongPasswordEndsInHttp401) {
  const DigestTestServer server;
  const Result<std::string> answer = DigestClient("lanvex", "wrong").post(server.url("/json_rpc"), requestBody);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message, "local RPC returned HTTP 401");
  const std::vector<SeenRequest> seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[1].authenticated);
}

TEST(DigestClient, FinalStatusOutside2xxIsAnError) {
  struct Case {
    unsigned status;
    const char* error;  // null: success
  };
  const Case cases[] = {
      {500, "local RPC returned HTTP 500"},
      {404, "local RPC returned HTTP 404"},
      {302, "local RPC returned HTTP 302"},  // redirects are never followed
      {201, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    DigestServerOptions options;
    options.status = c.status;
    options.body = R"({"error":{"code":-32601,"message":"Method not found"}})";
    const DigestTestServer server(options);
    const Result<std::string> answer = engineClient().post(server.url("/json_rpc"), requestBody);
    if (c.error == nullptr) {
      ASSERT_TRUE(answer) << answer.error().message;
      EXPECT_EQ(*answer, options.body);
    } else {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error().message, c.error);
    }
  }
}

// A valid JSON answer of `size` bytes.
std::string answerOfSize(std::size_t size) {
  const std::string frame = R"({"result":{"blob":""}})";
  std::string body = R"({"result":{"blob":")" + std::string(size - frame.size(), 'a') + R"("}})";
  return body;
}

TEST(DigestClient, CutsAnswersAfterFourMebibytesOrTheLimitOfTheCall) {
  const std::size_t limit = 4 * 1024 * 1024;
  for (const std::size_t size : {limit, limit + 1, limit + 1024 * 1024}) {
    SCOPED_TRACE(size);
    DigestServerOptions options;
    options.body = answerOfSize(size);
    const DigestTestServer server(options);
    // A call whose answer may be larger takes it whole.
    const Result<std::string> whole =
        engineClient().post(server.url("/json_rpc"), requestBody, DigestClient::defaultExchangeTimeout, 2 * limit);
    ASSERT_TRUE(whole) << whole.error().message;
    EXPECT_EQ(whole->size(), size);
    const Result<std::string> answer = engineClient().post(server.url("/json_rpc"), requestBody);
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer->size(), std::min(size, limit));
    const Result<boost::json::object> decoded = decodeRPC(answer);
    if (size <= limit) {
      EXPECT_TRUE(decoded);
    } else {
      ASSERT_FALSE(decoded);
      EXPECT_EQ(decoded.error().message, "local RPC returned invalid JSON");
    }
  }
}

TEST(DigestClient, HttpLayerFailuresCarryItsMessage) {
  std::string closedPortUrl;
  {
    const DigestTestServer server;
    closedPortUrl = server.url("/json_rpc");
  }
  const Result<std::string> refused = engineClient().post(closedPortUrl, requestBody);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, curl_easy_strerror(CURLE_COULDNT_CONNECT));

  DigestServerOptions options;
  options.answerDelay = std::chrono::seconds(60);  // cut short when the server stops
  const DigestTestServer slowServer(options);
  const Result<std::string> late =
      engineClient(std::chrono::milliseconds(200)).post(slowServer.url("/json_rpc"), requestBody);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().message, curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));

  for (const char* url : {"not a url", "http://", "ftp://127.0.0.1/json_rpc", "127.0.0.1:1/json_rpc"}) {
    SCOPED_TRACE(url);
    const Result<std::string> answer = engineClient().post(url, requestBody);
    ASSERT_FALSE(answer);
    EXPECT_FALSE(answer.error().message.empty());
  }
}

TEST(DigestClient, ReusesItsConnectionAcrossCalls) {
  const DigestTestServer server;
  const DigestClient client = engineClient();
  for (int call = 0; call < 3; ++call) {
    const Result<std::string> answer = client.post(server.url("/json_rpc"), requestBody);
    ASSERT_TRUE(answer) << answer.error().message;
  }
  const std::vector<SeenRequest> seen = server.requests();
  ASSERT_EQ(seen.size(), 6u);
  for (const SeenRequest& request : seen) EXPECT_EQ(request.connection, 0u);
}

TEST(DigestClient, ConcurrentCallsEachKeepTheirConnection) {
  const DigestTestServer server;
  const DigestClient client = engineClient();
  constexpr int threadCount = 8;
  constexpr int callsPerThread = 10;
  std::atomic<int> failures{0};
  {
    std::vector<std::jthread> threads;
    for (int thread = 0; thread < threadCount; ++thread) {
      threads.emplace_back([&] {
        for (int call = 0; call < callsPerThread; ++call) {
          if (!client.post(server.url("/json_rpc"), requestBody)) ++failures;
        }
      });
    }
  }
  EXPECT_EQ(failures.load(), 0);
  std::size_t authenticated = 0;
  for (const SeenRequest& request : server.requests()) authenticated += request.authenticated ? 1 : 0;
  EXPECT_EQ(authenticated, static_cast<std::size_t>(threadCount * callsPerThread));
}

}  // namespace
}  // namespace lanvex
