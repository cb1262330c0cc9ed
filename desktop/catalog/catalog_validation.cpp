#include <set>

#include "catalog/catalog.h"
#include "chain/patterns.h"
#include "util/curl_support.h"
#include "util/rfc3339.h"
#include "util/text.h"

namespace lanvex {

namespace {

constexpr std::int64_t secondsAheadAllowed = 24 * 60 * 60;

Error forChain(std::string_view message, std::string_view ticker) {
  return Error{std::string(message) + std::string(ticker)};
}

bool publishedInTime(std::string_view generatedAt, std::chrono::system_clock::time_point now) {
  const auto published = parseRfc3339(generatedAt);
  if (!published) return false;
  Instant latest = instantOf(now);
  latest.seconds += secondsAheadAllowed;
  return *published <= latest;
}

Status validatePackages(const CatalogChain& chain, std::string_view publisherHost) {
  for (const auto& [key, package] : chain.packages) {
    if (!RE2::PartialMatch(key, platformKeyPattern())) {
      return forChain("signed catalog contains an unsupported platform for ", chain.ticker);
    }
    if (!RE2::PartialMatch(package.sha256, sha256Pattern()) || package.size < 1 || package.size > catalogPackageSizeLimit) {
      return forChain("signed catalog contains an invalid package for ", chain.ticker);
    }
    if (Status url = validatePackageURL(package.url, publisherHost); !url) return url;
  }
  return {};
}

Status validateChain(const CatalogChain& chain, std::set<std::string_view>& tickersSeen, std::string_view publisherHost) {
  if (!RE2::PartialMatch(chain.id, chainIdPattern()) || !RE2::PartialMatch(chain.ticker, tickerPattern()) ||
      !tickersSeen.insert(chain.ticker).second) {
    return Error{"signed catalog contains an invalid or duplicate chain identity"};
  }
  if (trimSpace(chain.name) != chain.name || chain.name.size() < 2 || chain.name.size() > 48 ||
      !RE2::PartialMatch(chain.color, colorPattern())) {
    return forChain("signed catalog contains invalid presentation data for ", chain.ticker);
  }
  if (chain.description.size() > 240 || (chain.status != "live" && chain.status != "handed-off")) {
    return forChain("signed catalog contains invalid availability data for ", chain.ticker);
  }
  if (Status url = validateMobileWalletURL(chain.mobileWalletUrl, chain.ticker, publisherHost); !url) return url;
  return validatePackages(chain, publisherHost);
}

// A part of a parsed URL as the parser holds it (escaped), or nullopt when it is absent.
std::optional<std::string> urlPart(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
  return std::string(CurlText(text).get());
}

// The authority as written between the scheme's "://" and the path. The parser is lenient where
// the rule is not: it drops an empty port or user ("host:", "@host") and takes one or three
// slashes after the scheme for two, so the written text decides too. Empty when the scheme is not
// followed by "//".
std::string_view writtenAuthority(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || text.substr(colon, 3) != "://") return {};
  const std::string_view rest = text.substr(colon + 3);
  std::size_t end = 0;
  while (end < rest.size() && rest[end] != '/' && rest[end] != '?' && rest[end] != '#') ++end;
  return rest.substr(0, end);
}

// Every "%" starts an escape of two hexadecimal digits. The parser leaves a broken escape as
// written, where a strict URL parser refuses the whole URL.
bool percentEscapesAreWhole(std::string_view text) {
  for (std::size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%', at + 1)) {
    if (at + 2 >= text.size() || hexDigitValue(text[at + 1]) < 0 || hexDigitValue(text[at + 2]) < 0) return false;
  }
  return true;
}

}  // namespace

Status validateCatalog(const CatalogPayload& payload, std::string_view publisherHost,
                       std::chrono::system_clock::time_point now) {
  if (payload.schemaVersion != 1 || payload.version == 0) return Error{"signed catalog version is unsupported"};
  if (!publishedInTime(payload.generatedAt, now)) return Error{"signed catalog timestamp is invalid"};
  if (payload.chains.size() > catalogChainLimit) return Error{"signed catalog contains too many chains"};
  std::set<std::string_view> tickersSeen;
  for (const auto& chain : payload.chains) {
    if (Status status = validateChain(chain, tickersSeen, publisherHost); !status) return status;
  }
  return {};
}

Status validateMobileWalletURL(std::string_view url, std::string_view ticker, std::string_view publisherHost) {
  const std::string expected = "https://" + std::string(publisherHost) + "/pow/" + asciiLower(ticker) + "/mine/";
  if (url != expected) return forChain("signed catalog contains an invalid mobile wallet URL for ", ticker);
  return {};
}

Status validatePackageURL(std::string_view text, std::string_view publisherHost) {
  const Error untrusted{"signed catalog contains an untrusted package URL"};
  // The written authority alone rules out a port, user information and another host; the parser
  // then decides the rest.
  if (writtenAuthority(text) != publisherHost || text.find('\0') != std::string_view::npos || !percentEscapesAreWhole(text)) {
    return untrusted;
  }
  CurlUrl url(curl_url());
  if (!url) return untrusted;
  // Dot segments stay as written, so the path judged below is the path that will be requested.
  if (curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), CURLU_PATH_AS_IS) != CURLUE_OK) return untrusted;
  // Asking the parser for a part costs an allocation each; a query or fragment can only be there
  // when the text holds "?" or "#".
  const bool mayHaveQueryOrFragment = text.find('?') != std::string_view::npos || text.find('#') != std::string_view::npos;
  if (urlPart(url.get(), CURLUPART_SCHEME) != "https" || urlPart(url.get(), CURLUPART_HOST) != publisherHost ||
      (mayHaveQueryOrFragment && (urlPart(url.get(), CURLUPART_QUERY) || urlPart(url.get(), CURLUPART_FRAGMENT)))) {
    return untrusted;
  }
  const std::string path = urlPart(url.get(), CURLUPART_PATH).value_or("");
  if (!path.starts_with(catalogPackagePath) || path.find("..") != std::string::npos) {
    return Error{"signed catalog package path is invalid"};
  }
  return {};
}

}  // namespace lanvex
