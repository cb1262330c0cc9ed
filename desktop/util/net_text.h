// Network address texts read with the exact rules of Go's net package, so that addresses written
// for the chains' own tools are judged here the same way.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "util/result.h"

namespace lanvex {

// Splits "host:port" or "[host]:port" into host and port at the last colon, the way Go's
// net.SplitHostPort does: an empty host or port is allowed, and a failure carries one of "missing
// port in address", "too many colons in address", "missing ']' in address", "unexpected '[' in
// address" or "unexpected ']' in address".
Result<std::pair<std::string, std::string>> splitHostPort(std::string_view hostPort);

// An IP address in its 16-byte form; an IPv4 address is held IPv4-mapped (::ffff:a.b.c.d), so a
// mapped IPv6 address and the IPv4 address it carries are the same value.
struct IpAddress {
  std::array<std::uint8_t, 16> bytes{};

  // True for an IPv4 address, written dotted or IPv4-mapped.
  bool isIpv4() const;
  // 0.0.0.0 or ::.
  bool isUnspecified() const;
  // 127.0.0.0/8 or ::1.
  bool isLoopback() const;
  // 224.0.0.0/4 or ff00::/8.
  bool isMulticast() const;
  // 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16 or fc00::/7.
  bool isPrivate() const;
  // 169.254.0.0/16 or fe80::/10.
  bool isLinkLocalUnicast() const;

  friend bool operator==(const IpAddress&, const IpAddress&) = default;
};

// Reads an IPv4 address in dotted decimal (four parts of 0 to 255, no leading zeros) or an IPv6
// address in text form without a zone (an IPv4 tail allowed in the last 32 bits); nothing for
// any other text.
std::optional<IpAddress> parseIpAddress(std::string_view text);

}  // namespace lanvex
