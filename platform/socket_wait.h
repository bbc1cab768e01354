#pragma once

#include <cstdint>

namespace rolvane::platform {

enum class SocketEvent { kReadable, kWritable };

// Waits up to timeoutMs for a connected socket to be readable or writable. True when it is
// ready, or has failed (the next read or write then tells why); false when the time ran out.
bool WaitForSocket(std::uintptr_t socket, SocketEvent event, long timeoutMs);

}  // namespace rolvane::platform
