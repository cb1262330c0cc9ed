#include "digest_server/digest_guard.h"

#include "rpc/digest_auth.h"
#include "util/random_secret.h"
#include "util/text.h"

namespace lanvex {
namespace {

constexpr std::string_view nonceCount = "00000001";

std::string_view parameter(const DigestChallenge& parameters, std::string_view name) {
  const auto found = parameters.find(name);
  return found == parameters.end() ? std::string_view() : std::string_view(found->second);
}

// Whether "auth" is among the comma-separated qop offers; the server judges this on its own
// rather than trusting the client's reading of the same text.
bool offersAuth(std::string_view qop) {
  while (true) {
    const std::size_t comma = qop.find(',');
    if (trimSpace(qop.substr(0, comma)) == "auth") return true;
    if (comma == std::string_view::npos) return false;
    qop.remove_prefix(comma + 1);
  }
}

std::string joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  bool first = true;
  for (const std::string_view part : parts) {
    if (!first) out += ':';
    out += part;
    first = false;
  }
  return out;
}

}  // namespace

bool DigestNonces::take(std::string_view nonce) {
  const auto found = unused_.find(nonce);
  if (found == unused_.end()) return false;
  unused_.erase(found);
  return true;
}

DigestGuard::DigestGuard(DigestGuardSettings settings) : settings_(std::move(settings)) {}

Result<std::string> DigestGuard::challenge(DigestNonces& nonces, bool stale) const {
  Result<std::string> nonce = randomSecret(16);
  if (!nonce) return nonce.error();
  std::string value = "Digest realm=\"" + settings_.realm + "\"";
  if (!settings_.qop.empty()) value += ", qop=\"" + settings_.qop + "\"";
  value += ", nonce=\"" + *nonce + "\"";
  if (!settings_.algorithm.empty()) value += ", algorithm=" + settings_.algorithm;
  if (!settings_.opaque.empty()) value += ", opaque=\"" + settings_.opaque + "\"";
  if (stale) value += ", stale=true";
  nonces.add(std::move(*nonce));
  return value;
}

DigestVerdict DigestGuard::verify(std::string_view method, std::string_view target, std::string_view proof,
                                  DigestNonces& nonces) const {
  if (proof.empty()) return DigestVerdict::wrong;
  // An Authorization value has the form of a challenge, realm and nonce included.
  const Result<DigestChallenge> parsed = parseDigestChallenge(proof);
  if (!parsed) return DigestVerdict::wrong;
  const DigestChallenge& given = *parsed;
  const std::string_view nonce = parameter(given, "nonce");
  if (!nonces.take(nonce)) return DigestVerdict::staleNonce;

  const std::string algorithm = settings_.algorithm.empty() ? "MD5" : asciiUpper(settings_.algorithm);
  const bool qopAuth = offersAuth(settings_.qop);
  const std::string_view clientNonce = parameter(given, "cnonce");
  if (parameter(given, "username") != settings_.username || parameter(given, "realm") != settings_.realm ||
      parameter(given, "uri") != target || parameter(given, "algorithm") != algorithm ||
      given.contains("opaque") != !settings_.opaque.empty() || parameter(given, "opaque") != settings_.opaque) {
    return DigestVerdict::wrong;
  }
  if (qopAuth ? (parameter(given, "qop") != "auth" || parameter(given, "nc") != nonceCount || clientNonce.empty())
              : (given.contains("qop") || given.contains("nc") || given.contains("cnonce"))) {
    return DigestVerdict::wrong;
  }
  std::string ha1 = md5Hex(joined({settings_.username, settings_.realm, settings_.password}));
  if (algorithm == "MD5-SESS") {
    if (clientNonce.empty()) return DigestVerdict::wrong;  // without qop the client nonce is not sent
    ha1 = md5Hex(joined({ha1, nonce, clientNonce}));
  }
  const std::string ha2 = md5Hex(joined({method, target}));
  const std::string expected =
      qopAuth ? md5Hex(joined({ha1, nonce, nonceCount, clientNonce, "auth", ha2})) : md5Hex(joined({ha1, nonce, ha2}));
  return parameter(given, "response") == expected ? DigestVerdict::valid : DigestVerdict::wrong;
}

}  // namespace lanvex
