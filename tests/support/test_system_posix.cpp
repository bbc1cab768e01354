/*
 * Implements the tests' socket and environment helpers with POSIX calls. Sockets are plain
 * descriptors that the caller owns and must close, and the listener and the port probe let the
 * system pick a port by binding to 0 and then asking which one it got.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "tests/support/test_system.h"

namespace rolvane::testing::os {
namespace {

// Address and port are stored in network byte order; port 0 asks the system to choose at bind.
sockaddr_in Loopback(uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  return addr;
}

// Meaningful only after bind, when the system has replaced port 0 with a real one.
uint16_t BoundPort(int s) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  return ntohs(addr.sin_port);
}

}  // namespace

int ListenOnLoopback(uint16_t& port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0)
    throw std::runtime_error("socket");
  const int yes = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr = Loopback(0);
  // Closes the socket before throwing, as the caller never receives it. Up to about 16 connections
  // may wait to be accepted.
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 16) != 0) {
    ::close(s);
    throw std::runtime_error("bind/listen");
  }
  port = BoundPort(s);
  return s;
}

int Accept(int listener) {
  return ::accept(listener, nullptr, nullptr);
}

// The result of connect is ignored: the kernel completes the connection from the listen queue,
// which is enough to wake Accept.
void Poke(uint16_t port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr = Loopback(port);
  (void)::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::close(s);
}

bool WaitReadable(int s, int timeoutMs) {
  pollfd p{s, POLLIN, 0};
  // A timeout returns 0 and an error -1, and both count as not readable. A hang-up also makes poll
  // return 1, so the end of the data counts as readable.
  return ::poll(&p, 1, timeoutMs) > 0;
}

long Receive(int s, char* buffer, size_t size) {
  return ::recv(s, buffer, size, 0);
}

long Send(int s, const char* data, size_t size) {
  // When the peer has gone, the flag turns the signal into a failed call. Fewer bytes than asked
  // may be sent.
  return ::send(s, data, size, MSG_NOSIGNAL);
}

void ShutdownWrite(int s) {
  ::shutdown(s, SHUT_WR);
}

void ResetOnClose(int s) {
  const linger reset{1, 0};
  ::setsockopt(s, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
}

void Close(int s) {
  ::close(s);
}

void SetTimeouts(int s, int seconds) {
  // Zero seconds would mean no limit at all.
  timeval limit{seconds, 0};
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

void IgnoreBrokenPipeOnThisThread() {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  // The signal is blocked, not ignored: a write to a closed connection raises it on the writing
  // thread, where it stays pending while the write fails with an error. Other running threads keep
  // their own masks.
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

// The port is bound but never listened on, then released, so connecting to it is refused until
// another socket takes it.
uint16_t ClosedPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr = Loopback(0);
  (void)::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  const uint16_t port = BoundPort(s);
  ::close(s);
  return port;
}

bool RunningUnderWine() {
  return false;
}

void SetEnvironment(const char* name, const std::string& value) {
  ::setenv(name, value.c_str(), 1);
}

void UnsetEnvironment(const char* name) {
  ::unsetenv(name);
}

}  // namespace rolvane::testing::os
