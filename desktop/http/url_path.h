// Percent-encoding of URL paths, as the router and the path checks read and write them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lanvex::http {

// Decodes every %XX escape; nothing when an escape is broken.
std::optional<std::string> decodePercent(std::string_view path);

// Escapes a decoded path for a Location header: letters, digits, "-_.~" and "$&+,/:;=@" stay,
// every other byte becomes %XX.
std::string escapePath(std::string_view path);

// The clean form of a request path: rooted, without repeated slashes, "." or ".." segments,
// keeping a trailing slash.
std::string cleanRequestPath(std::string_view path);

}  // namespace lanvex::http
