#include "catalog/package_url.h"

#include <optional>
#include <string>

#include "catalog/catalog.h"
#include "util/character_class.h"
#include "util/curl_support.h"
#include "util/text.h"

namespace lanvex {

namespace {

// The longest DNS name; longer names are left to the parser.
constexpr std::size_t longestHostName = 253;

constexpr bool isLowerLetter(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

constexpr CharacterClass plainHostCharacters([](char c) { return isLowerLetter(c) || isDigit(c) || c == '-' || c == '.'; });
constexpr CharacterClass plainPathCharacters([](char c) {
  return isLowerLetter(c) || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '-' || c == '_' || c == '.' || c == '/';
});

// Every character in `characters` and no two dots in a row, found in one pass over the text.
bool consistsOfWithoutDoubleDots(std::string_view text, const CharacterClass& characters) {
  char previous = '\0';
  for (const char c : text) {
    if (!characters.contains(c) || (c == '.' && previous == '.')) return false;
    previous = c;
  }
  return true;
}

// Only a name that starts with a digit can be taken for an IPv4 number and rewritten; labels are
// not empty.
bool isPlainHost(std::string_view host) {
  return !host.empty() && host.size() <= longestHostName && isLowerLetter(host.front()) && host.back() != '.' &&
         consistsOfWithoutDoubleDots(host, plainHostCharacters);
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

bool isPlainPackageURL(std::string_view url, std::string_view publisherHost) {
  // The parser refuses texts of more than 8,000,000 bytes; a catalogue cannot hold a URL that long.
  constexpr std::string_view scheme = "https://";
  if (url.size() > catalogDocumentLimit || !isPlainHost(publisherHost) || !url.starts_with(scheme)) return false;
  std::string_view rest = url.substr(scheme.size());
  if (!rest.starts_with(publisherHost)) return false;
  rest.remove_prefix(publisherHost.size());
  if (!rest.starts_with(catalogPackagePath)) return false;
  rest.remove_prefix(catalogPackagePath.size());
  return consistsOfWithoutDoubleDots(rest, plainPathCharacters);
}

std::optional<std::string> publisherURLPath(std::string_view text, std::string_view publisherHost) {
  // The written authority alone rules out a port, user information and another host; the parser
  // then decides the rest.
  if (writtenAuthority(text) != publisherHost || text.find('\0') != std::string_view::npos || !percentEscapesAreWhole(text)) {
    return std::nullopt;
  }
  CurlUrl url(curl_url());
  if (!url) return std::nullopt;
  // Dot segments stay as written, so the path judged is the path that will be requested.
  if (curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), CURLU_PATH_AS_IS) != CURLUE_OK) return std::nullopt;
  // Asking the parser for a part costs an allocation each; a query or fragment can only be there
  // when the text holds "?" or "#".
  const bool mayHaveQueryOrFragment = text.find('?') != std::string_view::npos || text.find('#') != std::string_view::npos;
  if (urlPart(url.get(), CURLUPART_SCHEME) != "https" || urlPart(url.get(), CURLUPART_HOST) != publisherHost ||
      (mayHaveQueryOrFragment && (urlPart(url.get(), CURLUPART_QUERY) || urlPart(url.get(), CURLUPART_FRAGMENT)))) {
    return std::nullopt;
  }
  return urlPart(url.get(), CURLUPART_PATH).value_or("");
}

Status checkPackageURLWithParser(std::string_view text, std::string_view publisherHost) {
  const std::optional<std::string> path = publisherURLPath(text, publisherHost);
  if (!path) return Error{"signed catalog contains an untrusted package URL"};
  if (!path->starts_with(catalogPackagePath) || path->find("..") != std::string::npos) {
    return Error{"signed catalog package path is invalid"};
  }
  return {};
}

Status validatePackageURL(std::string_view url, std::string_view publisherHost) {
  if (isPlainPackageURL(url, publisherHost)) return {};
  return checkPackageURLWithParser(url, publisherHost);
}

}  // namespace lanvex
