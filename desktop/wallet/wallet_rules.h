// The rules the wallet actions apply to what the user typed before anything reaches the engine.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lanvex {

// True when the password's UTF-8 form is 10 to 256 bytes long; bytes are counted, not characters.
bool passwordAcceptable(std::string_view password);

// The recovery words split at runs of Unicode white space and joined by single spaces, or
// nothing unless there are exactly 25 of them. The words themselves are left to the engine.
std::optional<std::string> normalizeSeedWords(std::string_view seed);

// True for an address label of 0 to 40 characters of valid UTF-8 without control characters
// (U+0000–U+001F, U+007F–U+009F).
bool labelAcceptable(std::string_view label);

}  // namespace lanvex
