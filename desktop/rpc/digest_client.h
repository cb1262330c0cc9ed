// The client for the engines' loopback HTTP interfaces: posts JSON and answers their Digest
// challenge, one fresh challenge per call.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "rpc/digest_auth.h"
#include "util/result.h"

namespace lanvex {

class DigestClient {
 public:
  // The limit for each whole exchange with an engine.
  static constexpr std::chrono::milliseconds defaultExchangeTimeout{30000};
  // The most an answer's body may hold before it is cut: ample for every call whose answer does
  // not grow with what the wallet holds.
  static constexpr std::size_t defaultAnswerLimit = 4 * 1024 * 1024;

  // A client proving `username` and `password`; `exchangeTimeout` bounds each whole exchange
  // (connection, request, answer headers and body).
  DigestClient(std::string username, std::string password,
               std::chrono::milliseconds exchangeTimeout = defaultExchangeTimeout);
  ~DigestClient();
  DigestClient(const DigestClient&) = delete;
  DigestClient& operator=(const DigestClient&) = delete;
  DigestClient(DigestClient&&) noexcept;
  DigestClient& operator=(DigestClient&&) noexcept;

  // Posts `body` as application/json to `url`, answering one Digest challenge on the same
  // connection; answers the body of a 2xx answer (cut at the answer limit), "local RPC returned HTTP %d"
  // for any other final status, a challenge error, or the HTTP layer's error. Safe to call from
  // several threads at once.
  Result<std::string> post(std::string_view url, std::string_view body) const;
  // The same with another limit for each of the call's exchanges, and for the answer's body.
  Result<std::string> post(std::string_view url, std::string_view body, std::chrono::milliseconds exchangeTimeout,
                           std::size_t answerLimit = defaultAnswerLimit) const;

 private:
  class HandlePool;

  DigestCredentials credentials_;
  std::chrono::milliseconds exchangeTimeout_;
  std::unique_ptr<HandlePool> handles_;
};

}  // namespace lanvex
