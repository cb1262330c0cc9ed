// The text rules that the chain definition, the catalogue and the command line share. The
// patterns are compiled once, on first use, and carry their own ^ and $ anchors, so a search with
// RE2::PartialMatch decides a whole text; $ matches only at the very end, never before a final
// line break. The ticker is a plain character check instead: the catalogue holds one per chain.
#pragma once

#include <string_view>

#include <re2/re2.h>

namespace lanvex {

// Whether the text is a ticker: an upper-case letter, then 1 to 11 upper-case letters or digits.
bool isTicker(std::string_view text);

// An engine's executable base name: a letter or digit, then up to 63 letters, digits, '.', '_'
// or '-'.
const RE2& executableBaseNamePattern();

// A DNS name in any letter case: two or more dot-separated labels of 1 to 63 letters, digits and
// hyphens, no label starting or ending with a hyphen, no final dot.
const RE2& dnsNamePattern();

// A catalogue chain's id: exactly 16 lower-case hexadecimal digits.
const RE2& chainIdPattern();

// A package's SHA-256: exactly 64 lower-case hexadecimal digits.
const RE2& sha256Pattern();

// A chain's colour: "#" and six hexadecimal digits of either case.
const RE2& colorPattern();

// One file name inside a package's bin and bundle directories: a letter or digit, then up to 127
// letters, digits, '.', '_' or '-'.
const RE2& packageFileNamePattern();

// A platform key: "darwin", "windows" or "linux", "-", then "amd64" or "arm64".
const RE2& platformKeyPattern();

}  // namespace lanvex
