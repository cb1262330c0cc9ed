#include "support/https_test_publisher.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "platform/private_file.h"
#include "platform/tree_removal.h"
#include "util/text.h"

namespace lanvex::testing {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "https test publisher: %s\n", what.c_str());
  ERR_print_errors_fp(stderr);
  std::abort();
}

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Certificate = std::unique_ptr<X509, CertificateFree>;

Key newKey() {
  Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!key) fail("cannot make a P-256 key");
  return key;
}

// OpenSSL reads the values in the configuration-file syntax; `issuer` may be `certificate` itself.
void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  const bool added = extension != nullptr && X509_add_ext(certificate, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  if (!added) fail(std::string("cannot add the certificate extension ") + OBJ_nid2sn(nid) + " = " + value);
}

// A version 3 certificate for `subjectKey` named `commonName`, valid from an hour ago for a day,
// with a random serial so that no two certificates of one run share issuer and serial.
Certificate newCertificate(const std::string& commonName, EVP_PKEY* subjectKey) {
  Certificate certificate(X509_new());
  if (!certificate) fail("cannot allocate a certificate");
  std::uint64_t serial = 0;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial) != 1) fail("no random serial");
  serial = (serial >> 1) | 1;  // positive and not zero, as RFC 5280 asks
  X509_NAME* name = X509_get_subject_name(certificate.get());
  const bool built = X509_set_version(certificate.get(), X509_VERSION_3) == 1 &&
                     ASN1_INTEGER_set_uint64(X509_get_serialNumber(certificate.get()), serial) == 1 &&
                     X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600) != nullptr &&
                     X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600) != nullptr &&
                     X509_set_pubkey(certificate.get(), subjectKey) == 1 &&
                     X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                                reinterpret_cast<const unsigned char*>("Lanvex tests"), -1, -1, 0) == 1 &&
                     X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                                reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0) == 1;
  if (!built) fail("cannot build the certificate for " + commonName);
  return certificate;
}

void sign(X509* certificate, EVP_PKEY* issuerKey) {
  if (X509_sign(certificate, issuerKey, EVP_sha256()) == 0) fail("cannot sign a certificate");
}

std::filesystem::path makeTemporaryDirectory() {
  Result<std::filesystem::path> created =
      createPrivateTemporaryDirectory(std::filesystem::temp_directory_path(), "lanvex-publisher-");
  if (!created) fail("cannot create a temporary directory: " + created.error().message);
  return *created;
}

void writePem(const std::filesystem::path& file, X509* certificate) {
  std::FILE* out = std::fopen(file.string().c_str(), "wb");
  const bool written = out != nullptr && PEM_write_X509(out, certificate) == 1;
  if (out != nullptr && std::fclose(out) != 0) fail("cannot write " + file.string());
  if (!written) fail("cannot write " + file.string());
}

bool statusWithoutBody(unsigned status) { return status / 100 == 1 || status == 204 || status == 304; }

const std::shared_ptr<const PublishedRoute>& notFound() {
  static const auto route = std::make_shared<const PublishedRoute>(PublishedRoute{.status = 404, .body = "not found\n"});
  return route;
}

}  // namespace

PublishedRoute PublishedRoute::redirect(std::string location, unsigned status) {
  PublishedRoute route;
  route.status = status;
  route.headers.emplace_back("Location", std::move(location));
  return route;
}

std::optional<std::string> PublisherRequest::header(std::string_view name) const {
  for (const auto& [headerName, value] : headers) {
    if (asciiEqualFold(headerName, name)) return value;
  }
  return std::nullopt;
}

namespace {

// What the test thread and the serving thread share: the published routes and the record.
class Publication {
 public:
  std::shared_ptr<const PublishedRoute> route(std::string_view target) const {
    const std::lock_guard lock(mutex_);
    const auto found = routes_.find(target);
    return found == routes_.end() ? notFound() : found->second;
  }

  void publish(std::string target, PublishedRoute route) {
    auto shared = std::make_shared<const PublishedRoute>(std::move(route));
    const std::lock_guard lock(mutex_);
    routes_.insert_or_assign(std::move(target), std::move(shared));
  }

  void record(PublisherRequest request) {
    const std::lock_guard lock(mutex_);
    seen_.push_back(std::move(request));
  }

  std::vector<PublisherRequest> requests() const {
    const std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<const PublishedRoute>, std::less<>> routes_;
  std::vector<PublisherRequest> seen_;
};

}  // namespace

struct HttpsTestPublisher::State {
  std::string host;
  std::filesystem::path directory;
  std::filesystem::path caFile;
  unsigned short port = 0;
  Publication publication;
  asio::ssl::context tls{asio::ssl::context::tls_server};
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::thread thread;

  void makeCertificates(const std::string& certificateHost);
  void accept();
};

void HttpsTestPublisher::State::makeCertificates(const std::string& certificateHost) {
  const Key authorityKey = newKey();
  const Certificate authority = newCertificate("Lanvex test certificate authority", authorityKey.get());
  X509_set_issuer_name(authority.get(), X509_get_subject_name(authority.get()));
  addExtension(authority.get(), authority.get(), NID_basic_constraints, "critical,CA:TRUE");
  addExtension(authority.get(), authority.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  addExtension(authority.get(), authority.get(), NID_subject_key_identifier, "hash");
  sign(authority.get(), authorityKey.get());

  const Key serverKey = newKey();
  const Certificate server = newCertificate(certificateHost, serverKey.get());
  X509_set_issuer_name(server.get(), X509_get_subject_name(authority.get()));
  const std::string alternativeName = "DNS:" + certificateHost;
  addExtension(server.get(), authority.get(), NID_basic_constraints, "critical,CA:FALSE");
  addExtension(server.get(), authority.get(), NID_key_usage, "critical,digitalSignature");
  addExtension(server.get(), authority.get(), NID_ext_key_usage, "serverAuth");
  addExtension(server.get(), authority.get(), NID_subject_alt_name, alternativeName.c_str());
  addExtension(server.get(), authority.get(), NID_subject_key_identifier, "hash");
  addExtension(server.get(), authority.get(), NID_authority_key_identifier, "keyid:always");
  sign(server.get(), authorityKey.get());

  writePem(caFile, authority.get());
  SSL_CTX* context = tls.native_handle();
  if (SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1 ||
      SSL_CTX_use_certificate(context, server.get()) != 1 || SSL_CTX_use_PrivateKey(context, serverKey.get()) != 1 ||
      SSL_CTX_check_private_key(context) != 1) {
    fail("cannot load the server certificate");
  }
}

namespace {

// One accepted connection: the TLS handshake, then requests answered one after another until
// an answer's framing or the client ends the connection.
class Session : public std::enable_shared_from_this<Session> {
 public:
  using Route = std::shared_ptr<const PublishedRoute>;

  Session(tcp::socket socket, asio::ssl::context& tls, Publication& publication)
      : stream_(std::move(socket), tls), timer_(stream_.get_executor()), publication_(publication) {}

  void start() {
    stream_.async_handshake(asio::ssl::stream_base::server, [self = shared_from_this()](error_code error) {
      if (!error) self->readRequest();
    });
  }

 private:
  asio::ssl::stream<tcp::socket> stream_;
  asio::steady_timer timer_;
  Publication& publication_;
  boost::beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;

  // The answer being sent.
  Route route_;
  std::ifstream file_;
  std::uint64_t bodySize_ = 0;
  std::uint64_t bodyEnd_ = 0;  // where sending stops: the body's end, or the drop point
  std::uint64_t sent_ = 0;
  bool headOnly_ = false;
  bool closeAfter_ = false;
  std::string head_;
  std::string piece_;
  std::array<char, 24> chunkHead_{};

  void readRequest() {
    parser_.emplace();
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](error_code error, std::size_t) {
      if (!error) self->answer();
    });
  }

  void answer() {
    const auto& request = parser_->get();
    PublisherRequest seen;
    seen.method = std::string(request.method_string());
    seen.target = std::string(request.target());
    for (const auto& field : request) seen.headers.emplace_back(field.name_string(), field.value());
    seen.body = request.body();
    publication_.record(std::move(seen));

    route_ = publication_.route(std::string_view(request.target()));
    openBody();
    sent_ = 0;
    headOnly_ = request.method() == http::verb::head;
    bodyEnd_ = headOnly_ ? 0 : std::min(bodySize_, route_->dropAfter.value_or(bodySize_));
    head_ = makeHead(request.keep_alive());
    asio::async_write(stream_, asio::buffer(head_), [self = shared_from_this()](error_code error, std::size_t) {
      if (!error) self->sendPiece();
    });
  }

  void openBody() {
    file_ = std::ifstream();
    if (route_->file.empty()) {
      bodySize_ = route_->body.size();
      return;
    }
    std::error_code error;
    bodySize_ = std::filesystem::file_size(route_->file, error);
    if (!error) file_.open(route_->file, std::ios::binary);
    if (error || !file_) {
      // A test that names a missing file sees why in the answer instead of a stopped process.
      route_ = std::make_shared<const PublishedRoute>(
          PublishedRoute{.status = 500, .body = "cannot read " + route_->file.string() + "\n"});
      bodySize_ = route_->body.size();
    }
  }

  std::string makeHead(bool clientKeepsAlive) {
    const unsigned status = route_->status;
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " +
                       std::string(http::obsolete_reason(static_cast<http::status>(status))) + "\r\n";
    closeAfter_ = !clientKeepsAlive;
    switch (route_->framing) {
      case BodyFraming::contentLength:
        if (route_->declaredLength) {
          head += "Content-Length: " + std::to_string(*route_->declaredLength) + "\r\n";
          closeAfter_ = closeAfter_ || *route_->declaredLength != bodySize_;
        } else if (!statusWithoutBody(status)) {
          head += "Content-Length: " + std::to_string(bodySize_) + "\r\n";
        } else {
          closeAfter_ = closeAfter_ || bodySize_ != 0;
        }
        break;
      case BodyFraming::closeDelimited:
        closeAfter_ = true;
        break;
      case BodyFraming::chunked:
        head += "Transfer-Encoding: chunked\r\n";
        break;
    }
    if (closeAfter_) head += "Connection: close\r\n";
    for (const auto& [name, value] : route_->headers) head += name + ": " + value + "\r\n";
    head += "\r\n";
    return head;
  }

  void sendPiece() {
    if (sent_ == bodyEnd_) {
      finish();
      return;
    }
    const std::size_t size =
        static_cast<std::size_t>(std::min<std::uint64_t>(std::max<std::size_t>(route_->pieceSize, 1), bodyEnd_ - sent_));
    std::string_view piece;
    if (file_.is_open()) {
      piece_.resize(size);
      if (!file_.read(piece_.data(), static_cast<std::streamsize>(size))) {
        drop();  // the file shrank while being served
        return;
      }
      piece = piece_;
    } else {
      piece = std::string_view(route_->body).substr(static_cast<std::size_t>(sent_), size);
    }
    const bool chunked = route_->framing == BodyFraming::chunked;
    const int headLength = chunked ? std::snprintf(chunkHead_.data(), chunkHead_.size(), "%zx\r\n", size) : 0;
    const std::array<asio::const_buffer, 3> buffers{asio::buffer(chunkHead_.data(), static_cast<std::size_t>(headLength)),
                                                    asio::buffer(piece.data(), piece.size()),
                                                    asio::buffer("\r\n", chunked ? 2 : 0)};
    asio::async_write(stream_, buffers, [self = shared_from_this(), size](error_code error, std::size_t) {
      if (error) return;
      self->sent_ += size;
      self->afterPiece();
    });
  }

  void afterPiece() {
    if (sent_ == bodyEnd_ || route_->pieceDelay.count() <= 0) {
      sendPiece();
      return;
    }
    timer_.expires_after(route_->pieceDelay);
    timer_.async_wait([self = shared_from_this()](error_code error) {
      if (!error) self->sendPiece();
    });
  }

  void finish() {
    if (route_->dropAfter) {
      drop();
      return;
    }
    if (route_->framing == BodyFraming::chunked && !headOnly_) {
      asio::async_write(stream_, asio::buffer(std::string_view("0\r\n\r\n")),
                        [self = shared_from_this()](error_code error, std::size_t) {
                          if (!error) self->nextRequest();
                        });
      return;
    }
    nextRequest();
  }

  void nextRequest() {
    file_.close();
    if (!closeAfter_) {
      readRequest();
      return;
    }
    // close_notify tells the client the body ended here rather than being cut off; the
    // shutdown completes when the client closes too.
    stream_.async_shutdown([self = shared_from_this()](error_code) {});
  }

  // Ends the connection without close_notify, as a failing network or host would.
  void drop() {
    error_code ignored;
    stream_.next_layer().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.next_layer().close(ignored);
  }
};

}  // namespace

void HttpsTestPublisher::State::accept() {
  acceptor.async_accept([this](error_code error, tcp::socket socket) {
    if (error == asio::error::operation_aborted) return;
    if (!error) std::make_shared<Session>(std::move(socket), tls, publication)->start();
    accept();
  });
}

HttpsTestPublisher::HttpsTestPublisher(std::string host, PublisherOptions options) : state_(std::make_unique<State>()) {
  state_->host = std::move(host);
  state_->directory = makeTemporaryDirectory();
  state_->caFile = state_->directory / "certificate-authority.pem";
  state_->makeCertificates(options.certificateHost.empty() ? state_->host : options.certificateHost);
  if (!options.caFileCopy.empty()) {
    std::filesystem::create_directories(options.caFileCopy.parent_path());
    std::filesystem::copy_file(state_->caFile, options.caFileCopy, std::filesystem::copy_options::overwrite_existing);
  }

  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), options.port);
  error_code error;
  state_->acceptor.open(endpoint.protocol(), error);
  // A fixed port may still hold the connections of an earlier test in TIME_WAIT.
  if (!error && options.port != 0) state_->acceptor.set_option(tcp::acceptor::reuse_address(true), error);
  if (!error) state_->acceptor.bind(endpoint, error);
  if (!error) state_->acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (!error) state_->port = state_->acceptor.local_endpoint(error).port();
  if (error) fail("listen tcp 127.0.0.1:" + std::to_string(options.port) + ": " + error.message());
  state_->accept();
  state_->thread = std::thread([state = state_.get()] { state->io.run(); });
}

HttpsTestPublisher::~HttpsTestPublisher() {
  state_->io.stop();
  state_->thread.join();
  (void)removeTree(state_->directory);
}

const std::string& HttpsTestPublisher::host() const { return state_->host; }

unsigned short HttpsTestPublisher::port() const { return state_->port; }

const std::filesystem::path& HttpsTestPublisher::caFile() const { return state_->caFile; }

std::string HttpsTestPublisher::url(std::string_view target) const { return "https://" + state_->host + std::string(target); }

std::string HttpsTestPublisher::connectTo() const {
  return state_->host + ":443:127.0.0.1:" + std::to_string(port());
}

void HttpsTestPublisher::publish(std::string target, PublishedRoute route) {
  state_->publication.publish(std::move(target), std::move(route));
}

void HttpsTestPublisher::publish(std::string target, std::string body) {
  publish(std::move(target), PublishedRoute{.body = std::move(body)});
}

std::vector<PublisherRequest> HttpsTestPublisher::requests() const { return state_->publication.requests(); }

}  // namespace lanvex::testing
