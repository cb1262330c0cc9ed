// Whether another program holds a TCP port: the test a chain's P2P port must pass before its node
// engine is started.
#pragma once

#include <cstdint>

#include "util/result.h"

namespace lanvex {

// Opens a TCP listener on every IPv4 interface (0.0.0.0) at `port` and closes it again; fails
// with the system's reason when the listener cannot be opened. It is judged as a node's own
// listener would be: on POSIX a port held only by connections closing down (TIME_WAIT) counts
// as free; on Windows the listener asks for the port exclusively, since a shared bind there
// would succeed even while another program listens on the port.
Status listenOnAllInterfaces(std::uint16_t port);

}  // namespace lanvex
