// The catalogue's text rules from chain/patterns.h as plain character checks. Each answers exactly
// what RE2::PartialMatch with its pattern answers, for every text, without a regular expression
// search per field: a catalogue of a thousand chains holds several thousand such fields. The
// ticker's check is chain/patterns.h's own isTicker.
#pragma once

#include <string_view>

namespace lanvex {

// chainIdPattern(): exactly 16 lower-case hexadecimal digits.
bool isChainId(std::string_view text);

// colorPattern(): "#" and six hexadecimal digits of either case.
bool isColor(std::string_view text);

// sha256Pattern(): exactly 64 lower-case hexadecimal digits.
bool isSha256Text(std::string_view text);

// platformKeyPattern(): "darwin", "windows" or "linux", "-", then "amd64" or "arm64".
bool isPlatformKey(std::string_view text);

}  // namespace lanvex
