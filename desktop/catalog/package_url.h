// The two halves of validatePackageURL (catalog.h). Nearly every package URL has one plain form,
// which a comparison of characters recognises; any other URL is judged by libcurl's parser, the
// parser that the download then uses. The plain form is chosen so that the parser accepts every
// URL of it, which keeps validatePackageURL's answer the parser's answer for every text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace lanvex {

// True for "https://HOST/pow/catalog/v1/packages/" followed by letters, digits, '-', '_', '.' and
// '/' without "..", when the publisher's host is a plain lower-case DNS name that starts with a
// letter (the parser rewrites no such name) and the text is far below the parser's size limit.
bool isPlainPackageURL(std::string_view url, std::string_view publisherHost);

// The escaped path of an https URL on exactly the publisher's host, as libcurl's parser reads it,
// with no port, user information, query or fragment; nullopt for any other text. The release
// file's notes link is judged by it too.
std::optional<std::string> publisherURLPath(std::string_view url, std::string_view publisherHost);

// The package URL rule as libcurl's parser decides it, with validatePackageURL's messages.
Status checkPackageURLWithParser(std::string_view url, std::string_view publisherHost);

}  // namespace lanvex
