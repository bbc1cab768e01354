/*
 * A small HTTP server for tests: the listener's thread passes each connection to Answer, which
 * reads a request, records it and lets the handler send the reply. Requests are shared with the
 * test's thread under mutex_.
 */
#include "tests/support/loopback_server.h"

#include "tests/support/test_system.h"

namespace rolvane::testing {

LoopbackServer::LoopbackServer(Handler handler)
    : LoopbackServer(StreamHandler(
          [handler = std::move(handler)](const std::string& request, const Sender& send) {
            send(handler(request));
          })) {}

LoopbackServer::LoopbackServer(StreamHandler handler) : handler_(std::move(handler)) {
  // Started last, since a connection may call handler_ at once.
  listener_.Start([this](int fd) { Answer(fd); });
}

// The listener's destructor stops the accepting thread before the handler goes.
LoopbackServer::~LoopbackServer() = default;

std::string LoopbackServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(Port()) + std::string(path);
}

std::vector<std::string> LoopbackServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::string LoopbackServer::Ok(std::string_view body, std::string_view contentType) {
  std::string answer = "HTTP/1.0 200 OK\r\nContent-Type: ";
  answer += contentType;
  answer += "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  answer += body;
  return answer;
}

void LoopbackServer::Answer(int fd) {
  std::string request;
  char buffer[4096];
  // Reads up to the blank line that ends the headers, without waiting for a body. On a timeout or
  // closed connection, whatever arrived is still recorded and handled.
  while (request.find("\r\n\r\n") == std::string::npos) {
    if (!os::WaitReadable(fd, 5000))
      break;
    const long n = os::Receive(fd, buffer, sizeof buffer);
    if (n <= 0)
      break;
    request.append(buffer, static_cast<size_t>(n));
  }
  {
    // The lock ends with this block, so a handler can call Requests() without deadlock.
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }
  const Sender send = [fd](std::string_view bytes) {
    size_t sent = 0;
    // One send may take only part of the bytes, so the loop continues from the first unsent one.
    while (sent < bytes.size()) {
      const long n = os::Send(fd, bytes.data() + sent, bytes.size() - sent);
      if (n <= 0)
        return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  };
  handler_(request, send);
  os::ShutdownWrite(fd);
}

}  // namespace rolvane::testing
