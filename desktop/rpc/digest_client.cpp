#include "rpc/digest_client.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "util/curl_support.h"
#include "util/text.h"

namespace lanvex {
namespace {

constexpr std::size_t discardedBodyLimit = 64 * 1024;
constexpr std::size_t idleHandleLimit = 8;
constexpr long unauthorized = 401;

// The URL of one call, parsed once for both of its exchanges, and the request URI (path and
// query as sent) that the digest covers.
struct Target {
  CurlUrl url;
  std::string requestUri;
};

Result<Target> parseTarget(std::string_view text) {
  Target target{CurlUrl(curl_url()), {}};
  if (!target.url) return Error{curl_url_strerror(CURLUE_OUT_OF_MEMORY)};
  if (text.find('\0') != std::string_view::npos) return Error{curl_url_strerror(CURLUE_MALFORMED_INPUT)};
  if (const CURLUcode code = curl_url_set(target.url.get(), CURLUPART_URL, std::string(text).c_str(), 0);
      code != CURLUE_OK) {
    return Error{curl_url_strerror(code)};
  }
  char* path = nullptr;
  if (const CURLUcode code = curl_url_get(target.url.get(), CURLUPART_PATH, &path, 0); code != CURLUE_OK) {
    return Error{curl_url_strerror(code)};
  }
  target.requestUri = CurlText(path).get();
  char* query = nullptr;
  if (curl_url_get(target.url.get(), CURLUPART_QUERY, &query, 0) == CURLUE_OK) {
    target.requestUri += '?';
    target.requestUri += CurlText(query).get();
  }
  return target;
}

// What one exchange received: the final answer's status, headers and (bounded) body.
struct Exchange {
  Exchange(CURL* exchangeHandle, std::size_t answerBodyLimit) : handle(exchangeHandle), answerLimit(answerBodyLimit) {}

  CURL* handle;
  std::size_t answerLimit;
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool cut = false;  // the body went past its limit and reading stopped there

  // The first value of the header `name` (letter case ignored), or empty when absent.
  std::string_view firstHeader(std::string_view name) const {
    const auto found = std::find_if(headers.begin(), headers.end(),
                                    [name](const auto& header) { return asciiEqualFold(header.first, name); });
    return found == headers.end() ? std::string_view() : std::string_view(found->second);
  }
};

std::size_t onHeaderLine(char* data, std::size_t size, std::size_t count, void* context) {
  auto& exchange = *static_cast<Exchange*>(context);
  const std::size_t length = size * count;
  std::string_view line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    exchange.headers.clear();  // a new answer begins; headers of an interim 1xx answer do not count
    return length;
  }
  const std::size_t colon = line.find(':');
  if (colon != std::string_view::npos && colon > 0 && line.front() != ' ' && line.front() != '\t') {
    exchange.headers.emplace_back(line.substr(0, colon), trimSpace(line.substr(colon + 1)));
  }
  return length;
}

// Keeps the body up to its limit: the exchange's answer limit for an answer, 64 KiB for a 401 that
// is only drained so its connection can carry the authenticated request. Taking fewer bytes than offered makes curl
// stop reading, which `perform` then treats as a normal end.
std::size_t onBodyData(char* data, std::size_t size, std::size_t count, void* context) {
  auto& exchange = *static_cast<Exchange*>(context);
  long status = 0;
  curl_easy_getinfo(exchange.handle, CURLINFO_RESPONSE_CODE, &status);
  const std::size_t limit = status == unauthorized ? discardedBodyLimit : exchange.answerLimit;
  const std::size_t length = size * count;
  const std::size_t room = limit - std::min(limit, exchange.body.size());
  const std::size_t taken = std::min(room, length);
  exchange.body.append(data, taken);
  if (taken < length) exchange.cut = true;
  return taken;
}

// Runs one POST exchange on `handle`, which keeps its connection for the next exchange.
Status perform(CURL* handle, const Target& target, std::string_view body, const std::string* authorizationValue,
               std::chrono::milliseconds timeout, Exchange& exchange) {
  CurlHeaderList headers;
  const auto addHeader = [&headers](const std::string& line) { return appendHeader(headers, line.c_str()); };
  // "Expect:" keeps curl from waiting for a 100 Continue before a large body.
  if (!addHeader("Content-Type: application/json") || !addHeader("Expect:") ||
      (authorizationValue != nullptr && !addHeader("Authorization: " + *authorizationValue))) {
    return Error{curl_easy_strerror(CURLE_OUT_OF_MEMORY)};
  }

  CURLcode code = CURLE_OK;
  const auto set = [&code, handle](CURLoption option, auto value) {
    if (code == CURLE_OK) code = curl_easy_setopt(handle, option, value);
  };
  set(CURLOPT_CURLU, target.url.get());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_PROXY, "");  // the engines listen on loopback, never behind a proxy
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  set(CURLOPT_POSTFIELDS, body.empty() ? "" : body.data());
  set(CURLOPT_HTTPHEADER, headers.get());
  set(CURLOPT_HEADERFUNCTION, &onHeaderLine);
  set(CURLOPT_HEADERDATA, static_cast<void*>(&exchange));
  set(CURLOPT_WRITEFUNCTION, &onBodyData);
  set(CURLOPT_WRITEDATA, static_cast<void*>(&exchange));
  if (code == CURLE_OK) code = curl_easy_perform(handle);
  if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && exchange.cut)) return Error{curl_easy_strerror(code)};
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &exchange.status);
  return {};
}

// The final answer: its body for a 2xx status, otherwise an error naming the status.
Result<std::string> readRPCResponse(Exchange&& exchange) {
  if (exchange.status >= 200 && exchange.status <= 299) return std::move(exchange.body);
  return Error{"local RPC returned HTTP " + std::to_string(exchange.status)};
}

}  // namespace

// Easy handles for calls, one call at a time each. A handle keeps its connection between calls,
// and both exchanges of one call go through the same handle, so the authenticated request
// travels on the connection that carried its challenge: the engines bind a nonce to it.
class DigestClient::HandlePool {
 public:
  HandlePool() = default;
  HandlePool(const HandlePool&) = delete;
  HandlePool& operator=(const HandlePool&) = delete;
  ~HandlePool() {
    for (CURL* handle : idle_) curl_easy_cleanup(handle);
  }

  // Holds one handle for the length of a call and gives it back afterwards.
  class Lease {
   public:
    explicit Lease(HandlePool& pool) : pool_(pool), handle_(pool.take()) {}
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() {
      if (handle_ != nullptr) pool_.giveBack(handle_);
    }
    // The handle, or null when none could be made.
    CURL* handle() const { return handle_; }

   private:
    HandlePool& pool_;
    CURL* handle_;
  };

 private:
  CURL* take() {
    {
      const std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        CURL* handle = idle_.back();
        idle_.pop_back();
        return handle;
      }
    }
    return curl_easy_init();
  }

  void giveBack(CURL* handle) {
    curl_easy_reset(handle);  // forgets the call's options, keeps the open connection
    {
      const std::lock_guard lock(mutex_);
      if (idle_.size() < idleHandleLimit) {
        idle_.push_back(handle);
        return;
      }
    }
    curl_easy_cleanup(handle);
  }

  std::mutex mutex_;
  std::vector<CURL*> idle_;
};

DigestClient::DigestClient(std::string username, std::string password, std::chrono::milliseconds exchangeTimeout)
    : credentials_{std::move(username), std::move(password)},
      exchangeTimeout_(exchangeTimeout),
      handles_(std::make_unique<HandlePool>()) {
  initialiseCurlOnce();
}

DigestClient::~DigestClient() = default;
DigestClient::DigestClient(DigestClient&&) noexcept = default;
DigestClient& DigestClient::operator=(DigestClient&&) noexcept = default;

Result<std::string> DigestClient::post(std::string_view url, std::string_view body) const {
  return post(url, body, exchangeTimeout_);
}

Result<std::string> DigestClient::post(std::string_view url, std::string_view body,
                                       std::chrono::milliseconds exchangeTimeout, std::size_t answerLimit) const {
  Result<Target> target = parseTarget(url);
  if (!target) return target.error();
  const HandlePool::Lease lease(*handles_);
  if (lease.handle() == nullptr) return Error{curl_easy_strerror(CURLE_OUT_OF_MEMORY)};

  Exchange first(lease.handle(), answerLimit);
  if (Status sent = perform(lease.handle(), *target, body, nullptr, exchangeTimeout, first); !sent) {
    return sent.error();
  }
  if (first.status != unauthorized) return readRPCResponse(std::move(first));

  // The 401's body is already drained (up to its limit), so the connection is free for the answer.
  Result<DigestChallenge> challenge = parseDigestChallenge(first.firstHeader("WWW-Authenticate"));
  if (!challenge) return challenge.error();
  Result<std::string> proof = authorization(credentials_, "POST", target->requestUri, *challenge);
  if (!proof) return proof.error();

  Exchange second(lease.handle(), answerLimit);
  if (Status sent = perform(lease.handle(), *target, body, &*proof, exchangeTimeout, second); !sent) {
    return sent.error();
  }
  return readRPCResponse(std::move(second));
}

}  // namespace lanvex
