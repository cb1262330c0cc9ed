// HTTP Digest access authentication (RFC 2617) as the engines speak it: reading their challenge
// and answering it for one request.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "util/result.h"

namespace lanvex {

// A challenge's parameters: names lower-cased, values as they stood (quotes removed, backslashes kept).
using DigestChallenge = std::map<std::string, std::string, std::less<>>;

struct DigestCredentials {
  std::string username;
  std::string password;
};

// Reads a WWW-Authenticate value; answers its parameters, or an error when it is not a Digest
// challenge, has an unclosed quoted value, or lacks a non-empty realm or nonce.
Result<DigestChallenge> parseDigestChallenge(std::string_view headerValue);

// Answers the Authorization value that proves `credentials` for one request to `requestUri`,
// with a fresh random client nonce; fails on an unsupported algorithm or a failing random source.
Result<std::string> authorization(const DigestCredentials& credentials, std::string_view method,
                                  std::string_view requestUri, const DigestChallenge& challenge);

// The same answer built with the given client nonce, so that a known answer can be reproduced.
Result<std::string> authorizationWithClientNonce(const DigestCredentials& credentials, std::string_view method,
                                                 std::string_view requestUri, const DigestChallenge& challenge,
                                                 std::string_view clientNonce);

// The MD5 digest of the bytes of `text` as 32 lower-case hexadecimal digits.
std::string md5Hex(std::string_view text);

}  // namespace lanvex
