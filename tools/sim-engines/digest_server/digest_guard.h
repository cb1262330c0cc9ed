// The server side of HTTP Digest access authentication (RFC 2617) as the chain engines enforce it:
// every challenge carries a fresh random nonce, a nonce is good for one request on the connection
// that received its challenge, and the client's response digest is recomputed here, independently
// of the launcher's client code.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "util/result.h"

namespace lanvex {

struct DigestGuardSettings {
  std::string username = "lanvex";
  std::string password;
  std::string realm = "lanvex-engine";  // sent quoted, exactly as given
  std::string algorithm = "MD5";        // the challenge's algorithm parameter (MD5 or MD5-SESS); empty: none
  std::string qop = "auth";             // the challenge's qop offer; empty: none
  std::string opaque;                   // empty: none
};

// The nonces issued on one connection and not used yet.
class DigestNonces {
 public:
  void add(std::string nonce) { unused_.insert(std::move(nonce)); }
  // Answers whether `nonce` was issued here and unused, and uses it up.
  bool take(std::string_view nonce);

 private:
  std::set<std::string, std::less<>> unused_;
};

enum class DigestVerdict {
  valid,       // the proof is right and its nonce was issued on this connection
  staleNonce,  // a well-formed proof whose nonce this connection never issued or already used
  wrong,       // no proof, a malformed one, or one that does not prove the credentials
};

class DigestGuard {
 public:
  explicit DigestGuard(DigestGuardSettings settings);

  // Draws a fresh nonce, records it in `nonces` and answers the WWW-Authenticate value that
  // carries it (with stale=true when `stale`); fails only when the random source does.
  Result<std::string> challenge(DigestNonces& nonces, bool stale) const;

  // Judges the Authorization value `proof` (empty when the request had none) of a request with
  // `method` and `target`; a proof's nonce is used up whatever the verdict.
  DigestVerdict verify(std::string_view method, std::string_view target, std::string_view proof,
                       DigestNonces& nonces) const;

 private:
  DigestGuardSettings settings_;
};

}  // namespace lanvex
