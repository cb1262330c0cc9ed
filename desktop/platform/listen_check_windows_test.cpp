// The P2P-port test on Windows, where a shared bind would succeed beside another listener.
#include "platform/listen_check.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace lanvex {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

TEST(WindowsListenCheck, APortThatAnotherSocketHoldsIsTaken) {
  asio::io_context io;
  // Another program's listener, bound as leniently as Windows allows.
  tcp::acceptor other(io);
  other.open(tcp::v4());
  other.set_option(tcp::acceptor::reuse_address(true));
  other.bind({asio::ip::address_v4::any(), 0});
  other.listen();
  const auto port = other.local_endpoint().port();
  EXPECT_FALSE(listenOnAllInterfaces(port));
  other.close();
  EXPECT_TRUE(listenOnAllInterfaces(port));
}

}  // namespace
}  // namespace lanvex
