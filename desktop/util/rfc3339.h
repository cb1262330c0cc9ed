// Date-times in the RFC 3339 form that the catalogue's publication time uses.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lanvex {

// An instant as whole seconds since 1970-01-01T00:00:00Z and the nanoseconds past them; years 0
// to 9999 fit, which nanoseconds in 64 bits alone would not.
struct Instant {
  std::int64_t seconds = 0;
  std::int32_t nanoseconds = 0;  // 0 to 999999999

  friend auto operator<=>(const Instant&, const Instant&) = default;
};

// Parses "YYYY-MM-DDTHH:MM:SS" with an optional fraction of a second ("." or "," and digits)
// and then "Z" or a "+HH:MM" / "-HH:MM" offset; the T and Z must be upper case, every field has
// its exact width and lies in range (the day for its month and year; no leap second).
std::optional<Instant> parseRfc3339(std::string_view text);

// Whole seconds since 1970 in UTC as RFC 3339 text: "2027-01-02T09:35:12Z", or in the basic form
// without separators, "20270102T093512Z"; empty outside the years 1970 to 9999.
enum class Rfc3339Form { extended, basic };
std::string rfc3339Text(std::int64_t unixSeconds, Rfc3339Form form = Rfc3339Form::extended);

// The instant of a clock reading.
Instant instantOf(std::chrono::system_clock::time_point time);

}  // namespace lanvex
