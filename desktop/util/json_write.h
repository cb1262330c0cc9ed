// Compact JSON text as the launcher writes it everywhere: <, > and & as \u003c \u003e \u0026,
// U+2028 and U+2029 escaped, invalid UTF-8 written as U+FFFD, so the text is always valid UTF-8
// and safe to embed in a page.
#pragma once

#include <string>

#include <boost/json/fwd.hpp>

namespace lanvex::json {

// How object members are ordered: as the object holds them (records keep their declared
// order), or by ascending key (maps).
enum class KeyOrder { asGiven, sorted };

// Encodes `value` compactly, without a trailing line feed. Non-finite numbers are written as null.
std::string encode(const boost::json::value& value, KeyOrder order = KeyOrder::asGiven);

}  // namespace lanvex::json
