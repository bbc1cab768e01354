/*
 * Implements the same helpers with Winsock and the Windows runtime. Sockets cross the interface as
 * ints and are widened back to SOCKET for each call, with -1 standing for an invalid one. The
 * functions that create a socket from nothing start Winsock first; the others rely on a socket
 * that already exists.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdlib>
#include <stdexcept>

#include "tests/support/test_system.h"

namespace rolvane::testing::os {
namespace {

// The servers may start before anything else has started Winsock.
void StartWinsock() {
  // A local static is initialised once, even when several threads arrive together, so repeated
  // calls cost nothing and start Winsock a single time.
  [[maybe_unused]] static const int started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data);
  }();
}

SOCKET Handle(int s) {
  return static_cast<SOCKET>(s);
}

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  return addr;
}

// Gives the port chosen by the system, so it must follow a successful bind to port 0.
uint16_t BoundPort(SOCKET s) {
  sockaddr_in addr{};
  int len = sizeof addr;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  return ntohs(addr.sin_port);
}

// INVALID_SOCKET is an unsigned value; mapping it to -1 lets callers test for a negative result as
// on POSIX.
int FromHandle(SOCKET s) {
  return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
}

}  // namespace

int ListenOnLoopback(uint16_t& port) {
  StartWinsock();
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET)
    throw std::runtime_error("socket");
  // Windows' SO_REUSEADDR would let another socket take the port; exclusive use instead.
  const BOOL yes = TRUE;
  ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
  sockaddr_in addr = Loopback(0);
  // The socket is closed before the throw because no caller would hold it; listen runs only if
  // bind succeeded.
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 16) != 0) {
    ::closesocket(s);
    throw std::runtime_error("bind/listen");
  }
  port = BoundPort(s);
  return FromHandle(s);
}

int Accept(int listener) {
  return FromHandle(::accept(Handle(listener), nullptr, nullptr));
}

// A failed connect is ignored, since the aim is only to make a blocked Accept return.
void Poke(uint16_t port) {
  StartWinsock();
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr = Loopback(port);
  (void)::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::closesocket(s);
}

bool WaitReadable(int s, int timeoutMs) {
  fd_set ready;
  FD_ZERO(&ready);
  FD_SET(Handle(s), &ready);
  // Split into whole seconds and microseconds: 1500 ms becomes 1 and 500000.
  timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  // Winsock ignores the first argument, hence 0. A timeout gives 0 and an error a negative value,
  // and both return false.
  return ::select(0, &ready, nullptr, nullptr, &limit) > 0;
}

long Receive(int s, char* buffer, size_t size) {
  // Winsock takes the length as an int, so size must fit in one.
  return ::recv(Handle(s), buffer, static_cast<int>(size), 0);
}

long Send(int s, const char* data, size_t size) {
  return ::send(Handle(s), data, static_cast<int>(size), 0);
}

void ShutdownWrite(int s) {
  ::shutdown(Handle(s), SD_SEND);
}

void ResetOnClose(int s) {
  // Linger switched on with a time of zero makes closesocket drop unsent data and reset the
  // connection.
  const linger reset{1, 0};
  ::setsockopt(Handle(s), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset),
               sizeof reset);
}

void Close(int s) {
  ::closesocket(Handle(s));
}

void SetTimeouts(int s, int seconds) {
  // Winsock expects these limits as a DWORD in milliseconds, not as a timeval: 5 seconds become
  // 5000. Zero would mean no limit.
  const DWORD ms = static_cast<DWORD>(seconds) * 1000;
  ::setsockopt(Handle(s), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
  ::setsockopt(Handle(s), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
}

// Windows has no SIGPIPE.
void IgnoreBrokenPipeOnThisThread() {}

// Binding without listening reserves a port just long enough to learn its number; once the socket
// is closed, another program may take it.
uint16_t ClosedPort() {
  StartWinsock();
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr = Loopback(0);
  (void)::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  const uint16_t port = BoundPort(s);
  ::closesocket(s);
  return port;
}

bool RunningUnderWine() {
  // Looks up the module without loading it, as ntdll is mapped into every Windows process. Wine's
  // own ntdll exports the function looked for below, and Windows' does not.
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Replaces an existing value, as the POSIX version does with its overwrite flag.
void SetEnvironment(const char* name, const std::string& value) {
  ::_putenv_s(name, value.c_str());
}

void UnsetEnvironment(const char* name) {
  ::_putenv_s(name, "");
}

}  // namespace rolvane::testing::os
