#include <winsock2.h>

#include "platform/socket_wait.h"

namespace rolvane::platform {

bool WaitForSocket(std::uintptr_t socket, SocketEvent event, long timeoutMs) {
  // select rather than WSAPoll: one socket, and select reports a failed socket in its
  // exception set on every Windows version.
  const auto s = static_cast<SOCKET>(socket);
  fd_set ready;
  fd_set failed;
  FD_ZERO(&ready);
  FD_ZERO(&failed);
  FD_SET(s, &ready);
  FD_SET(s, &failed);
  timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  const bool reading = event == SocketEvent::kReadable;
  // The first argument is ignored on Windows.
  const int n =
      ::select(0, reading ? &ready : nullptr, reading ? nullptr : &ready, &failed, &limit);
  return n > 0;
}

}  // namespace rolvane::platform
