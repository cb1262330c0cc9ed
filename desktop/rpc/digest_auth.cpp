/*
 * Turns a server's Digest challenge into the Authorization value for one request. The challenge is
 * first read into a map; the answer is then built by looking up its parameters, hashing them with
 * the credentials, method and URI, and writing out the fields the hash was made from.
 * authorization() only draws a client nonce and passes the rest on, so all header building is in
 * authorizationWithClientNonce. No state is kept between calls.
 */
#include "rpc/digest_auth.h"

#include <array>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "util/text.h"

namespace lanvex {
namespace {

// Lower case, because it is compared with lower-cased input. The space is part of the match, so
// "Digestrealm=" is refused.
constexpr std::string_view schemePrefix = "digest ";
// Goes into both the hash and the nc field; the server hashes what the field says, so the two must
// be the same text.
constexpr std::string_view nonceCount = "00000001";

// The value of `name` in the challenge, or empty when absent.
std::string_view parameter(const DigestChallenge& challenge, std::string_view name) {
  const auto found = challenge.find(name);
  return found == challenge.end() ? std::string_view() : std::string_view(found->second);
}

void dropSpacesAndCommas(std::string_view& text) {
  const std::size_t start = text.find_first_not_of(" ,");
  text.remove_prefix(start == std::string_view::npos ? text.size() : start);
}

// The index of the first double quote at or after `from` that does not directly follow a backslash.
std::size_t closingQuote(std::string_view text, std::size_t from) {
  // The character before `index` is read, so `from` must be at least 1; the caller passes 1, just
  // past the opening quote.
  for (std::size_t index = from; index < text.size(); ++index) {
    if (text[index] == '"' && text[index - 1] != '\\') return index;
  }
  return std::string_view::npos;
}

// Only an exact "auth" among the comma-separated offers counts; auth-int protects the body,
// which this client never does.
bool offersAuth(std::string_view qop) {
  // For " auth-int , auth " the first round compares "auth-int" and the second "auth". An empty
  // qop takes one round and answers false.
  while (true) {
    const std::size_t comma = qop.find(',');
    if (trimSpace(qop.substr(0, comma)) == "auth") return true;
    if (comma == std::string_view::npos) return false;
    qop.remove_prefix(comma + 1);
  }
}

// Empty parts keep their colon: "u", "" and "p" give "u::p", so the hashed text keeps its field
// positions.
std::string joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::size_t index = 0; index < parts.size(); ++index) {
    if (index > 0) out += ':';
    out += parts.begin()[index];
  }
  return out;
}

// Sixteen random bytes become 32 hexadecimal digits, which need no escaping inside the quoted
// cnonce field.
Result<std::string> randomClientNonce() {
  std::array<unsigned char, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    std::array<char, 256> message{};
    ERR_error_string_n(ERR_get_error(), message.data(), message.size());
    return Error{message.data()};
  }
  return hexLower(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

Result<DigestChallenge> parseDigestChallenge(std::string_view headerValue) {
  // Trimming comes first, so "Digest" followed only by spaces loses the space the prefix needs and
  // is refused.
  const std::string_view trimmed = trimSpace(headerValue);
  if (trimmed.size() < schemePrefix.size() || asciiLower(trimmed.substr(0, schemePrefix.size())) != schemePrefix) {
    return Error{"local RPC did not offer Digest authentication"};
  }
  DigestChallenge challenge;
  std::string_view rest = trimSpace(trimmed.substr(schemePrefix.size()));
  while (!rest.empty()) {
    // After a quoted value, `rest` still starts with the separating comma; repeated commas are
    // skipped the same way.
    dropSpacesAndCommas(rest);
    const std::size_t equals = rest.find('=');
    // Text without a further name=value pair ends the parameters; what was read stands.
    if (equals == std::string_view::npos || equals == 0) break;
    std::string name = asciiLower(trimSpace(rest.substr(0, equals)));
    const std::string_view valueText = trimSpace(rest.substr(equals + 1));
    std::string_view value;
    // A quoted value is cut at its closing quote, not at a comma, so "a,b=c" stays one value.
    if (!valueText.empty() && valueText.front() == '"') {
      const std::size_t close = closingQuote(valueText, 1);
      if (close == std::string_view::npos) return Error{"malformed Digest challenge"};
      value = valueText.substr(1, close - 1);
      rest = valueText.substr(close + 1);
    } else {
      const std::size_t comma = valueText.find(',');
      value = trimSpace(valueText.substr(0, comma));
      rest = comma == std::string_view::npos ? std::string_view() : valueText.substr(comma + 1);
    }
    // A repeated name overwrites the earlier value, so the last one counts.
    challenge[std::move(name)] = std::string(value);
  }
  if (parameter(challenge, "realm").empty() || parameter(challenge, "nonce").empty()) {
    return Error{"incomplete Digest challenge"};
  }
  return challenge;
}

Result<std::string> authorization(const DigestCredentials& credentials, std::string_view method,
                                  std::string_view requestUri, const DigestChallenge& challenge) {
  Result<std::string> clientNonce = randomClientNonce();
  if (!clientNonce) return clientNonce.error();
  return authorizationWithClientNonce(credentials, method, requestUri, challenge, *clientNonce);
}

Result<std::string> authorizationWithClientNonce(const DigestCredentials& credentials, std::string_view method,
                                                 std::string_view requestUri, const DigestChallenge& challenge,
                                                 std::string_view clientNonce) {
  // Upper-casing makes "MD5-sess" and "MD5-SESS" equal, and the upper-case form is what the header
  // sends back. A missing or empty algorithm means MD5.
  std::string algorithm = asciiUpper(parameter(challenge, "algorithm"));
  if (algorithm.empty()) algorithm = "MD5";
  if (algorithm != "MD5" && algorithm != "MD5-SESS") return Error{"unsupported Digest algorithm " + algorithm};

  const std::string_view realm = parameter(challenge, "realm");
  const std::string_view nonce = parameter(challenge, "nonce");
  const std::string_view opaque = parameter(challenge, "opaque");
  const bool qopAuth = offersAuth(parameter(challenge, "qop"));

  std::string ha1 = md5Hex(joined({credentials.username, realm, credentials.password}));
  // The session form hashes the first hash again with both nonces, so the client nonce matters
  // here even when no qop is agreed and it is not sent.
  if (algorithm == "MD5-SESS") ha1 = md5Hex(joined({ha1, nonce, clientNonce}));
  const std::string ha2 = md5Hex(joined({method, requestUri}));
  // The choice of hash must match the fields below: with qop, the server needs nc and cnonce to
  // repeat the calculation.
  const std::string response = qopAuth ? md5Hex(joined({ha1, nonce, nonceCount, clientNonce, "auth", ha2}))
                                       : md5Hex(joined({ha1, nonce, ha2}));

  // Quoted values go back exactly as received: the engines compare them byte for byte.
  std::string header = "Digest ";
  bool first = true;
  const auto add = [&header, &first](std::string_view name, std::string_view value, bool quote) {
    if (!first) header += ", ";
    first = false;
    header += name;
    header += quote ? "=\"" : "=";
    header += value;
    if (quote) header += '"';
  };
  add("username", credentials.username, true);
  add("realm", realm, true);
  add("nonce", nonce, true);
  add("uri", requestUri, true);
  add("response", response, true);
  add("algorithm", algorithm, false);
  if (!opaque.empty()) add("opaque", opaque, true);
  if (qopAuth) {
    add("qop", "auth", false);
    add("nc", nonceCount, false);
    add("cnonce", clientNonce, true);
  }
  return header;
}

std::string md5Hex(std::string_view text) {
  // Sized for OpenSSL's longest digest; `length` reports the bytes really written, 16 for MD5.
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  // MD5 is always present in OpenSSL's default provider; a failure leaves an empty digest,
  // which the engine then refuses like any wrong answer.
  if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_md5(), nullptr) != 1) length = 0;
  return hexLower(std::string_view(reinterpret_cast<const char*>(digest.data()), length));
}

}  // namespace lanvex
