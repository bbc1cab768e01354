/*
 * Waits on one socket with poll, starting over when a signal interrupts it.
 */
#include <poll.h>

#include <cerrno>

#include "platform/socket_wait.h"

namespace rolvane::platform {

bool WaitForSocket(std::uintptr_t socket, SocketEvent event, long timeoutMs) {
  pollfd p{static_cast<int>(socket),
           static_cast<short>(event == SocketEvent::kReadable ? POLLIN : POLLOUT), 0};
  for (;;) {
    const int n = ::poll(&p, 1, static_cast<int>(timeoutMs));
    if (n < 0 && errno == EINTR)
      continue;
    // poll reports errors and hang-ups unasked, so these count as ready.
    return n > 0;
  }
}

}  // namespace rolvane::platform
