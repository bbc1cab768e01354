// The few system calls of the tests' servers and fixtures, for POSIX and Windows. Sockets
// are ints, as OpenSSL's SSL_set_fd takes them (Windows' socket handles fit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rolvane::testing::os {

// A listening socket on 127.0.0.1 with a port of the system's choosing; throws on failure.
int ListenOnLoopback(uint16_t& port);
// Blocks until a client connects; -1 on failure.
int Accept(int listener);
// Connects to 127.0.0.1:port and hangs up at once (wakes a thread blocked in Accept).
void Poke(uint16_t port);
// True when the socket has data (or its end) within timeoutMs.
bool WaitReadable(int s, int timeoutMs);
// As recv and send; Send never raises SIGPIPE. Negative on failure.
long Receive(int s, char* buffer, size_t size);
long Send(int s, const char* data, size_t size);
void ShutdownWrite(int s);
// Makes the close that follows a reset (a zero linger).
void ResetOnClose(int s);
void Close(int s);
// Bounds each blocking read and write on the socket.
void SetTimeouts(int s, int seconds);
// OpenSSL writes to its sockets with plain write(): a client that hangs up must not take the
// test process down with SIGPIPE. Call on the thread that serves TLS.
void IgnoreBrokenPipeOnThisThread();
// A port on which nothing listens.
uint16_t ClosedPort();

// True for a Windows build running under Wine, whose sockets differ in a few details.
bool RunningUnderWine();

void SetEnvironment(const char* name, const std::string& value);
void UnsetEnvironment(const char* name);

}  // namespace rolvane::testing::os
