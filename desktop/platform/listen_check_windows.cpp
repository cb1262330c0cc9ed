#include "platform/listen_check.h"

#include "platform/system_error.h"
#include "platform/windows_headers.h"

#include <winsock2.h>

namespace lanvex {

Status listenOnAllInterfaces(std::uint16_t port) {
  WSADATA data;
  if (const int started = WSAStartup(MAKEWORD(2, 2), &data); started != 0) return Error{systemErrorText(started)};
  const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET) {
    const int error = WSAGetLastError();
    WSACleanup();
    return Error{systemErrorText(error)};
  }
  // Without it Windows lets a second listener bind a port that another program listens on.
  const BOOL exclusive = TRUE;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(port);
  int error = 0;
  if (::setsockopt(listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                   sizeof exclusive) != 0 ||
      ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, SOMAXCONN) != 0) {
    error = WSAGetLastError();
  }
  closesocket(listener);
  WSACleanup();
  if (error != 0) return Error{systemErrorText(error)};
  return {};
}

}  // namespace lanvex
