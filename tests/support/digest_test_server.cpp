#include "support/digest_test_server.h"

#include <sys/socket.h>

#include <array>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <openssl/evp.h>

#include "util/text.h"

namespace lanvex::testing {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using Parameters = std::map<std::string, std::string, std::less<>>;

std::string md5(std::string_view text) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_md5(), nullptr);
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned int index = 0; index < length; ++index) {
    out += digits[digest[index] >> 4];
    out += digits[digest[index] & 0xF];
  }
  return out;
}

// Reads `Digest name=value, name="value", ...` the way the engines do; nullopt when malformed.
std::optional<Parameters> parseProof(std::string_view text) {
  if (!text.starts_with("Digest ")) return std::nullopt;
  text.remove_prefix(7);
  Parameters parameters;
  while (true) {
    const std::size_t start = text.find_first_not_of(" ,");
    if (start == std::string_view::npos) return parameters;
    text.remove_prefix(start);
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    std::string name(text.substr(0, equals));
    text.remove_prefix(equals + 1);
    if (text.starts_with('"')) {
      std::size_t close = 1;
      while (close < text.size() && (text[close] != '"' || text[close - 1] == '\\')) ++close;
      if (close == text.size()) return std::nullopt;
      parameters[name] = std::string(text.substr(1, close - 1));
      text.remove_prefix(close + 1);
    } else {
      const std::size_t comma = text.find(',');
      parameters[name] = std::string(text.substr(0, comma));
      text.remove_prefix(comma == std::string_view::npos ? text.size() : comma);
    }
  }
}

bool offersAuth(std::string_view qop) {
  while (true) {
    const std::size_t comma = qop.find(',');
    if (trimSpace(qop.substr(0, comma)) == "auth") return true;
    if (comma == std::string_view::npos) return false;
    qop.remove_prefix(comma + 1);
  }
}

std::string_view get(const Parameters& parameters, std::string_view name) {
  const auto found = parameters.find(name);
  return found == parameters.end() ? std::string_view() : std::string_view(found->second);
}

enum class Verdict { valid, staleNonce, wrong };

}  // namespace

std::optional<std::string> SeenRequest::header(std::string_view name) const {
  for (const auto& [headerName, value] : headers) {
    if (asciiEqualFold(headerName, name)) return value;
  }
  return std::nullopt;
}

struct DigestTestServer::State {
  explicit State(DigestServerOptions givenOptions) : options(std::move(givenOptions)) {}

  const DigestServerOptions options;
  asio::io_context io;
  tcp::acceptor acceptor{io};
  unsigned short port = 0;
  std::thread acceptThread;

  mutable std::mutex mutex;
  std::condition_variable stopping;
  bool stopRequested = false;
  std::vector<SeenRequest> seen;
  std::set<int> openSockets;
  std::vector<std::thread> connections;
  std::size_t connectionCount = 0;
  std::uint64_t nonceCount = 0;

  void acceptLoop() {
    while (true) {
      tcp::socket socket(io);
      boost::system::error_code error;
      acceptor.accept(socket, error);
      const std::lock_guard lock(mutex);
      if (stopRequested || error) return;
      openSockets.insert(socket.native_handle());
      const std::size_t number = connectionCount++;
      connections.emplace_back([this, number, connection = std::move(socket)]() mutable {
        serve(std::move(connection), number);
      });
    }
  }

  void serve(tcp::socket socket, std::size_t connection) {
    boost::beast::flat_buffer buffer;
    std::set<std::string> nonces;  // issued on this connection and not used yet
    while (true) {
      http::request_parser<http::string_body> parser;
      parser.body_limit(16 * 1024 * 1024);
      boost::system::error_code error;
      http::read(socket, buffer, parser, error);
      if (error) break;
      const http::request<http::string_body> request = parser.release();

      SeenRequest record;
      record.connection = connection;
      record.method = std::string(request.method_string());
      record.target = std::string(request.target());
      record.body = request.body();
      for (const auto& field : request) record.headers.emplace_back(field.name_string(), field.value());
      http::response<http::string_body> response = answer(request, nonces, record.authenticated);
      {
        std::unique_lock lock(mutex);
        seen.push_back(std::move(record));
        if (response.result_int() != 401 && options.answerDelay.count() > 0) {
          stopping.wait_for(lock, options.answerDelay, [this] { return stopRequested; });
        }
      }
      response.keep_alive(request.keep_alive());
      response.prepare_payload();
      http::write(socket, response, error);
      if (error || !request.keep_alive()) break;
    }
    const std::lock_guard lock(mutex);
    openSockets.erase(socket.native_handle());
    boost::system::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
  }

  http::response<http::string_body> answer(const http::request<http::string_body>& request,
                                           std::set<std::string>& nonces, bool& authenticated) {
    if (!options.requireAuthentication) return finalAnswer(request);
    const auto proofField = request.find(http::field::authorization);
    if (proofField == request.end() || options.challengeHeader) return challenge(request, nonces, false);
    const Verdict verdict = verify(request, proofField->value(), nonces);
    if (verdict != Verdict::valid) return challenge(request, nonces, verdict == Verdict::staleNonce);
    authenticated = true;
    return options.challengeAgain ? challenge(request, nonces, false) : finalAnswer(request);
  }

  http::response<http::string_body> finalAnswer(const http::request<http::string_body>& request) const {
    http::response<http::string_body> response(static_cast<http::status>(options.status), request.version());
    response.set(http::field::content_type, "application/json");
    response.body() = options.body;
    return response;
  }

  http::response<http::string_body> challenge(const http::request<http::string_body>& request,
                                              std::set<std::string>& nonces, bool stale) {
    http::response<http::string_body> response(http::status::unauthorized, request.version());
    response.set(http::field::content_type, "text/html");
    response.body() = options.challengeBody;
    if (options.challengeHeader) {
      if (!options.challengeHeader->empty()) response.set(http::field::www_authenticate, *options.challengeHeader);
      return response;
    }
    std::string nonce;
    {
      const std::lock_guard lock(mutex);
      nonce = md5("nonce:" + std::to_string(++nonceCount));
    }
    nonces.insert(nonce);
    std::string value = "Digest realm=\"" + options.realm + "\"";
    if (!options.qop.empty()) value += ", qop=\"" + options.qop + "\"";
    value += ", nonce=\"" + nonce + "\"";
    if (!options.algorithm.empty()) value += ", algorithm=" + options.algorithm;
    if (!options.opaque.empty()) value += ", opaque=\"" + options.opaque + "\"";
    if (stale) value += ", stale=true";
    response.set(http::field::www_authenticate, value);
    return response;
  }

  Verdict verify(const http::request<http::string_body>& request, std::string_view proofText,
                 std::set<std::string>& nonces) const {
    const std::optional<Parameters> proof = parseProof(proofText);
    if (!proof) return Verdict::wrong;
    const std::string_view nonce = get(*proof, "nonce");
    const auto issued = nonces.find(std::string(nonce));
    if (issued == nonces.end()) return Verdict::staleNonce;
    nonces.erase(issued);  // a nonce is good for one request only

    const std::string algorithm = options.algorithm.empty() ? "MD5" : asciiUpper(options.algorithm);
    const bool qopAuth = offersAuth(options.qop);
    const std::string_view clientNonce = get(*proof, "cnonce");
    if (get(*proof, "username") != options.username || get(*proof, "realm") != options.realm ||
        get(*proof, "uri") != request.target() || get(*proof, "algorithm") != algorithm ||
        proof->contains("opaque") != !options.opaque.empty() || get(*proof, "opaque") != options.opaque) {
      return Verdict::wrong;
    }
    if (qopAuth ? (get(*proof, "qop") != "auth" || get(*proof, "nc") != "00000001" || clientNonce.empty())
                : (proof->contains("qop") || proof->contains("nc") || proof->contains("cnonce"))) {
      return Verdict::wrong;
    }
    std::string ha1 = md5(options.username + ":" + options.realm + ":" + options.password);
    if (algorithm == "MD5-SESS") {
      if (clientNonce.empty()) return Verdict::wrong;  // the client nonce is not sent without qop
      ha1 = md5(ha1 + ":" + std::string(nonce) + ":" + std::string(clientNonce));
    }
    const std::string ha2 = md5(std::string(request.method_string()) + ":" + std::string(request.target()));
    const std::string expected =
        qopAuth ? md5(ha1 + ":" + std::string(nonce) + ":00000001:" + std::string(clientNonce) + ":auth:" + ha2)
                : md5(ha1 + ":" + std::string(nonce) + ":" + ha2);
    return get(*proof, "response") == expected ? Verdict::valid : Verdict::wrong;
  }
};

DigestTestServer::DigestTestServer(DigestServerOptions options) : state_(std::make_unique<State>(std::move(options))) {
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  state_->acceptor.open(endpoint.protocol());
  state_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  state_->acceptor.bind(endpoint);
  state_->acceptor.listen();
  state_->port = state_->acceptor.local_endpoint().port();
  state_->acceptThread = std::thread([state = state_.get()] { state->acceptLoop(); });
}

DigestTestServer::~DigestTestServer() {
  {
    const std::lock_guard lock(state_->mutex);
    state_->stopRequested = true;
  }
  state_->stopping.notify_all();
  // A connection of our own wakes the blocked accept, which then sees the stop.
  {
    boost::system::error_code ignored;
    tcp::socket waker(state_->io);
    waker.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), state_->port), ignored);
  }
  state_->acceptThread.join();
  {
    // Shutting a socket down ends a read that blocks on it in its connection's thread.
    const std::lock_guard lock(state_->mutex);
    for (const int socket : state_->openSockets) ::shutdown(socket, SHUT_RDWR);
  }
  for (auto& connection : state_->connections) connection.join();
}

std::string DigestTestServer::url(std::string_view target) const {
  return "http://127.0.0.1:" + std::to_string(state_->port) + std::string(target);
}

std::vector<SeenRequest> DigestTestServer::requests() const {
  const std::lock_guard lock(state_->mutex);
  return state_->seen;
}

}  // namespace lanvex::testing
