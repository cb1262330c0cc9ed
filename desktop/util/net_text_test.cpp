#include "util/net_text.h"

#include <gtest/gtest.h>

namespace lanvex {
namespace {

TEST(SplitHostPort, SplitsAtTheLastColonLikeGo) {
  struct Case {
    const char* input;
    const char* host;
    const char* port;
  };
  const Case cases[] = {
      {"localhost:80", "localhost", "80"},
      {"seed.example.org:18080", "seed.example.org", "18080"},
      {"127.0.0.1:http", "127.0.0.1", "http"},
      {"[::1]:80", "::1", "80"},
      {"[fe80::1%lo0]:80", "fe80::1%lo0", "80"},
      {"[localhost]:80", "localhost", "80"},
      {"localhost%lo0:80", "localhost%lo0", "80"},
      {":80", "", "80"},
      {"localhost:", "localhost", ""},
      {"[::1]:", "::1", ""},
      {"[]:80", "", "80"},
      {":", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto split = splitHostPort(c.input);
    ASSERT_TRUE(split) << split.error().message;
    EXPECT_EQ(split->first, c.host);
    EXPECT_EQ(split->second, c.port);
  }
}

TEST(SplitHostPort, RefusesWithGoMessages) {
  struct Case {
    const char* input;
    const char* message;
  };
  const Case cases[] = {
      {"", "missing port in address"},
      {"golang.org", "missing port in address"},
      {"127.0.0.1", "missing port in address"},
      {"[::1]", "missing port in address"},
      {"[fe80::1%lo0]", "missing port in address"},
      {"::1", "too many colons in address"},
      {"fe80::1%lo0:80", "too many colons in address"},
      {"1:2:80", "too many colons in address"},
      {"[foo:bar]", "missing port in address"},
      {"[foo:bar]baz", "missing port in address"},
      {"[foo]bar:baz", "missing port in address"},
      {"[foo]:[bar]:baz", "too many colons in address"},
      {"[::1:80", "missing ']' in address"},
      {"[foo]:[bar]baz", "unexpected '[' in address"},
      {"foo[bar]:baz", "unexpected '[' in address"},
      {"[[::1]:80", "unexpected '[' in address"},
      {"foo]bar:baz", "unexpected ']' in address"},
      {"host:80]", "unexpected ']' in address"},
      {"[::1]:8]", "unexpected ']' in address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto split = splitHostPort(c.input);
    ASSERT_FALSE(split);
    EXPECT_EQ(split.error().message, c.message);
  }
}

IpAddress ipv6(std::initializer_list<std::uint8_t> bytes) {
  IpAddress address;
  std::copy(bytes.begin(), bytes.end(), address.bytes.begin());
  return address;
}

TEST(ParseIpAddress, ReadsBothFamiliesIntoSixteenBytes) {
  struct Case {
    const char* input;
    IpAddress expected;
  };
  const Case cases[] = {
      {"1.2.3.4", ipv6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 1, 2, 3, 4})},
      {"255.255.255.255", ipv6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 255, 255, 255, 255})},
      {"0.0.0.0", ipv6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0})},
      {"::", ipv6({})},
      {"::1", ipv6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})},
      {"1::", ipv6({0, 1})},
      {"2001:DB8::aB:1", ipv6({0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xAB, 0, 1})},
      {"1:2:3:4:5:6:7:8", ipv6({0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8})},
      {"1:2:3::6:7:8", ipv6({0, 1, 0, 2, 0, 3, 0, 0, 0, 0, 0, 6, 0, 7, 0, 8})},
      {"0001:0:0:0:0:0:0:ffff", ipv6({0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF})},
      {"::ffff:10.1.2.3", ipv6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 10, 1, 2, 3})},
      {"::10.1.2.3", ipv6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 1, 2, 3})},
      {"1:2:3:4:5:6:10.1.2.3", ipv6({0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 10, 1, 2, 3})},
      {"1::5:6:10.1.2.3", ipv6({0, 1, 0, 0, 0, 0, 0, 0, 0, 5, 0, 6, 10, 1, 2, 3})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto address = parseIpAddress(c.input);
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(*address, c.expected);
  }
}

TEST(ParseIpAddress, RefusesWhatGoRefuses) {
  const char* const inputs[] = {
      "", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1.2.3.04", "01.2.3.4", "00.1.2.3", "1..2.3", ".1.2.3",
      "1.2.3.4.", "1.2.3.-4", "+1.2.3.4", "1.2.3.4 ", " 1.2.3.4", "1.2.3.0x4", "1234", "localhost",
      "example.org", ":", ":::", "1:::2", "1::2::3", ":1::", "1:", "1:2:3:4:5:6:7:8:9", "1:2:3:4:5:6:7",
      "1:2:3:4::5:6:7:8", "12345::", "g::", "::1%eth0", "fe80::1%", "%eth0", "::ffff:1.2.3", "::ffff:01.2.3.4",
      "::ffff:256.1.1.1", "1:2:3:4:5:6:7:1.2.3.4", "1:2:3:4:5:1.2.3.4", "::1.2.3.4:5", "::1.2.3.4.5",
      "[::1]", "::ffff:1.2.3.4%x", "1.2.3.4%x",
  };
  for (const char* input : inputs) {
    SCOPED_TRACE(input);
    EXPECT_FALSE(parseIpAddress(input).has_value());
  }
}

TEST(IpAddress, ClassifiesLikeGoNetIp) {
  enum Class { publicAddress, unspecified, loopback, multicast, privateAddress, linkLocal };
  struct Case {
    const char* input;
    Class expected;
  };
  const Case cases[] = {
      {"0.0.0.0", unspecified},
      {"::", unspecified},
      {"::ffff:0.0.0.0", unspecified},
      {"127.0.0.1", loopback},
      {"127.255.255.254", loopback},
      {"::1", loopback},
      {"::ffff:127.0.0.1", loopback},
      {"224.0.0.1", multicast},
      {"239.255.255.255", multicast},
      {"ff02::1", multicast},
      {"10.1.2.3", privateAddress},
      {"172.16.0.1", privateAddress},
      {"172.31.255.255", privateAddress},
      {"192.168.1.1", privateAddress},
      {"fc00::1", privateAddress},
      {"fdff::1", privateAddress},
      {"::ffff:192.168.0.1", privateAddress},
      {"169.254.1.1", linkLocal},
      {"fe80::1", linkLocal},
      {"febf::1", linkLocal},
      {"::ffff:169.254.0.1", linkLocal},
      {"8.8.8.8", publicAddress},
      {"172.15.255.255", publicAddress},
      {"172.32.0.1", publicAddress},
      {"223.255.255.255", publicAddress},
      {"240.0.0.1", publicAddress},
      {"192.169.0.1", publicAddress},
      {"169.253.0.1", publicAddress},
      {"2001:db8::1", publicAddress},
      {"fec0::1", publicAddress},
      {"fe00::1", publicAddress},
      {"::2", publicAddress},
      // Only the ::ffff: form carries an IPv4 address; the old compatible form is plain IPv6.
      {"::127.0.0.1", publicAddress},
      {"::10.0.0.1", publicAddress},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto address = parseIpAddress(c.input);
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(address->isUnspecified(), c.expected == unspecified);
    EXPECT_EQ(address->isLoopback(), c.expected == loopback);
    EXPECT_EQ(address->isMulticast(), c.expected == multicast);
    EXPECT_EQ(address->isPrivate(), c.expected == privateAddress);
    EXPECT_EQ(address->isLinkLocalUnicast(), c.expected == linkLocal);
  }
}

TEST(IpAddress, MappedAddressIsTheSameIpv4Address) {
  const auto dotted = parseIpAddress("203.0.113.9");
  const auto mapped = parseIpAddress("::ffff:203.0.113.9");
  const auto hex = parseIpAddress("0:0:0:0:0:ffff:cb00:7109");
  ASSERT_TRUE(dotted && mapped && hex);
  EXPECT_TRUE(dotted->isIpv4());
  EXPECT_EQ(*dotted, *mapped);
  EXPECT_EQ(*dotted, *hex);
  EXPECT_FALSE(parseIpAddress("::203.0.113.9")->isIpv4());
}

}  // namespace
}  // namespace lanvex
