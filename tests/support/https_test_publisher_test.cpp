#include "support/https_test_publisher.h"

#include <array>
#include <fstream>
#include <random>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>
#include <curl/curl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "util/text.h"

namespace lanvex::testing {
namespace {

using ::testing::HasSubstr;

struct Fetched {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  int deliveries = 0;  // how many times curl handed over body bytes
  long newConnections = 0;
  std::string error;  // curl's message for a failed transfer

  std::string header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
      if (asciiEqualFold(key, name)) return value;
    }
    return {};
  }
};

// A libcurl handle set up as the launcher sets up its own: verification on, the host name
// connected to the publisher's port, and trust in the test authority unless told otherwise.
class Client {
 public:
  explicit Client(const HttpsTestPublisher& publisher, bool trustTestAuthority = true) : publisher_(publisher) {
    connectTo_ = curl_slist_append(nullptr, publisher.connectTo().c_str());
    curl_easy_setopt(curl_, CURLOPT_CONNECT_TO, connectTo_);
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYHOST, 2L);
    if (trustTestAuthority) curl_easy_setopt(curl_, CURLOPT_CAINFO, publisher.caFile().string().c_str());
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &Client::onBody);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, &Client::onHeader);
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT, 30L);  // a framing fault would otherwise hang the test
  }
  ~Client() {
    curl_easy_cleanup(curl_);
    curl_slist_free_all(connectTo_);
    curl_slist_free_all(requestHeaders_);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  Fetched get(std::string_view target, const std::vector<std::string>& headers = {}) {
    curl_slist_free_all(requestHeaders_);
    requestHeaders_ = nullptr;
    for (const auto& header : headers) requestHeaders_ = curl_slist_append(requestHeaders_, header.c_str());
    Fetched fetched;
    const std::string url = publisher_.url(target);
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, requestHeaders_);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &fetched);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &fetched);
    error_.fill('\0');
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error_.data());
    fetched.code = curl_easy_perform(curl_);
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &fetched.status);
    curl_easy_getinfo(curl_, CURLINFO_NUM_CONNECTS, &fetched.newConnections);
    fetched.error = error_.data();
    return fetched;
  }

 private:
  const HttpsTestPublisher& publisher_;
  CURL* curl_ = curl_easy_init();
  curl_slist* connectTo_ = nullptr;
  curl_slist* requestHeaders_ = nullptr;
  std::array<char, CURL_ERROR_SIZE> error_{};

  static std::size_t onBody(char* data, std::size_t, std::size_t size, void* fetched) {
    static_cast<Fetched*>(fetched)->body.append(data, size);
    ++static_cast<Fetched*>(fetched)->deliveries;
    return size;
  }

  static std::size_t onHeader(char* data, std::size_t, std::size_t size, void* fetched) {
    const std::string_view line(data, size);
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
      static_cast<Fetched*>(fetched)->headers.emplace_back(line.substr(0, colon),
                                                           trimSpace(line.substr(colon + 1)));
    }
    return size;
  }
};

TEST(HttpsTestPublisher, ServesPublishedBodyOverVerifiedTls) {
  HttpsTestPublisher publisher;
  publisher.publish("/catalogue.json", R"({"engines":[]})");
  Client client(publisher);

  const Fetched fetched = client.get("/catalogue.json", {"Accept: application/json"});

  ASSERT_EQ(fetched.code, CURLE_OK) << curl_easy_strerror(fetched.code);
  EXPECT_EQ(fetched.status, 200);
  EXPECT_EQ(fetched.body, R"({"engines":[]})");
  const auto requests = publisher.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/catalogue.json");
  EXPECT_EQ(requests[0].header("accept"), "application/json");
  EXPECT_EQ(requests[0].header("Host"), "publisher.test");
}

TEST(HttpsTestPublisher, IsRefusedWithoutTrustInItsCertificate) {
  struct Case {
    std::string name;
    PublisherOptions options;
    bool trustTestAuthority;
    std::string reason;
  };
  const Case cases[] = {
      {"certificate for another host name", {.certificateHost = "other.test"}, true,
       "no alternative certificate subject name matches"},
      {"authority unknown to the system store", {}, false, "unable to get local issuer certificate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpsTestPublisher publisher("publisher.test", c.options);
    publisher.publish("/catalogue.json", "{}");
    Client client(publisher, c.trustTestAuthority);

    const Fetched fetched = client.get("/catalogue.json");

    EXPECT_EQ(fetched.code, CURLE_PEER_FAILED_VERIFICATION) << curl_easy_strerror(fetched.code);
    EXPECT_THAT(fetched.error, HasSubstr(c.reason));
    EXPECT_EQ(fetched.body, "");
    EXPECT_TRUE(publisher.requests().empty());
  }
}

TEST(HttpsTestPublisher, AnswersAsPublished) {
  struct Case {
    std::string name;
    PublishedRoute route;
    CURLcode code;
    long status;
    std::string body;
    std::pair<std::string, std::string> header;  // expected when the name is not empty
    int minimumDeliveries = 1;
  };
  const std::string digits = "0123456789";
  const Case cases[] = {
      {"redirect", PublishedRoute::redirect("/elsewhere", 301), CURLE_OK, 301, "", {"Location", "/elsewhere"}, 0},
      {"no content", {.status = 204}, CURLE_OK, 204, "", {}, 0},
      {"partial content with extra headers",
       {.status = 206, .body = "2345", .headers = {{"Content-Range", "bytes 2-5/10"}}},
       CURLE_OK, 206, "2345", {"Content-Range", "bytes 2-5/10"}},
      {"declared length beyond the body", {.body = "abc", .declaredLength = 10}, CURLE_PARTIAL_FILE, 200, "abc",
       {"Content-Length", "10"}},
      {"huge declared length and nothing sent", {.declaredLength = std::uint64_t{1} << 40}, CURLE_PARTIAL_FILE, 200, "",
       {"Content-Length", "1099511627776"}, 0},
      {"length given by the end of the connection", {.body = digits, .framing = BodyFraming::closeDelimited}, CURLE_OK,
       200, digits, {"Connection", "close"}},
      {"chunked", {.body = digits, .framing = BodyFraming::chunked, .pieceSize = 4}, CURLE_OK, 200, digits,
       {"Transfer-Encoding", "chunked"}},
      {"slow pieces", {.body = digits, .pieceSize = 3, .pieceDelay = std::chrono::milliseconds(20)}, CURLE_OK, 200,
       digits, {}, 4},
      {"connection dropped within the body", {.body = digits, .dropAfter = 4}, CURLE_PARTIAL_FILE, 200, "0123",
       {"Content-Length", "10"}},
      {"unpublished target", {}, CURLE_OK, 404, "not found\n", {}},
  };
  const auto target = [](std::size_t i) { return std::string("/case/").append(std::to_string(i)); };
  HttpsTestPublisher publisher;
  for (std::size_t i = 0; i + 1 < std::size(cases); ++i) publisher.publish(target(i), cases[i].route);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    Client client(publisher);

    const Fetched fetched = client.get(target(i));

    EXPECT_EQ(fetched.code, c.code) << curl_easy_strerror(fetched.code);
    EXPECT_EQ(fetched.status, c.status);
    EXPECT_EQ(fetched.body, c.body);
    if (!c.header.first.empty()) {
      EXPECT_EQ(fetched.header(c.header.first), c.header.second);
    }
    EXPECT_GE(fetched.deliveries, c.minimumDeliveries);
  }
  EXPECT_EQ(publisher.requests().size(), std::size(cases));
}

// curl takes a connection closed without close_notify for a normal end, so this reads at the TLS
// layer, where a dropped connection shows as a truncated stream.
TEST(HttpsTestPublisher, SendsCloseNotifyUnlessDroppingTheConnection) {
  namespace asio = boost::asio;
  struct Case {
    std::string name;
    PublishedRoute route;
    boost::system::error_code end;
  };
  const Case cases[] = {
      {"length given by the end of the connection", {.body = "0123", .framing = BodyFraming::closeDelimited},
       asio::error::eof},
      {"connection dropped", {.body = "0123456789", .framing = BodyFraming::closeDelimited, .dropAfter = 4},
       asio::ssl::error::stream_truncated},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpsTestPublisher publisher;
    publisher.publish("/package", c.route);
    asio::io_context io;
    asio::ssl::context tls(asio::ssl::context::tls_client);
    tls.load_verify_file(publisher.caFile().string());
    asio::ssl::stream<asio::ip::tcp::socket> stream(io, tls);
    stream.set_verify_mode(asio::ssl::verify_peer);
    stream.set_verify_callback(asio::ssl::host_name_verification(publisher.host()));
    ASSERT_EQ(SSL_set_tlsext_host_name(stream.native_handle(), publisher.host().c_str()), 1);
    stream.next_layer().connect({asio::ip::make_address("127.0.0.1"), publisher.port()});
    stream.handshake(asio::ssl::stream_base::client);
    asio::write(stream, asio::buffer(std::string("GET /package HTTP/1.1\r\nHost: publisher.test\r\n\r\n")));

    std::string received;
    boost::system::error_code end;
    asio::read(stream, asio::dynamic_buffer(received), end);

    EXPECT_EQ(end, c.end) << end.message();
    EXPECT_TRUE(received.ends_with("\r\n\r\n0123")) << received;
  }
}

TEST(HttpsTestPublisher, KeepsTheConnectionAfterAFullyFramedAnswer) {
  HttpsTestPublisher publisher;
  publisher.publish("/chunked", PublishedRoute{.body = "first", .framing = BodyFraming::chunked, .pieceSize = 2});
  publisher.publish("/sized", "second");
  Client client(publisher);

  const Fetched first = client.get("/chunked");
  const Fetched second = client.get("/sized");

  EXPECT_EQ(first.body, "first");
  EXPECT_EQ(second.body, "second");
  EXPECT_EQ(first.newConnections, 1);
  EXPECT_EQ(second.newConnections, 0);
}

TEST(HttpsTestPublisher, StreamsAFileBody) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("lanvex-publisher-body-" + std::to_string(std::random_device()()));
  std::string bytes(3 * 1024 * 1024 + 17, '\0');
  std::mt19937 generator(7);
  for (char& byte : bytes) byte = static_cast<char>(generator());
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  HttpsTestPublisher publisher;
  publisher.publish("/engine.tar.gz", PublishedRoute{.file = file});
  publisher.publish("/missing.tar.gz", PublishedRoute{.file = file.string() + ".missing"});
  Client client(publisher);

  const Fetched fetched = client.get("/engine.tar.gz");
  const Fetched missing = client.get("/missing.tar.gz");
  std::filesystem::remove(file);

  ASSERT_EQ(fetched.code, CURLE_OK) << curl_easy_strerror(fetched.code);
  EXPECT_EQ(fetched.header("Content-Length"), std::to_string(bytes.size()));
  EXPECT_TRUE(fetched.body == bytes) << "received " << fetched.body.size() << " bytes";
  EXPECT_EQ(missing.status, 500);
}

}  // namespace
}  // namespace lanvex::testing
