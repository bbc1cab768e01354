// A raw HTTP server on 127.0.0.1 for tests: it records the request bytes it receives and
// answers each connection with the bytes a handler returns, then closes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/loopback_listener.h"

namespace rolvane::testing {

class LoopbackServer {
 public:
  // Gets the request's bytes up to and including its blank line; returns the raw answer.
  using Handler = std::function<std::string(const std::string& request)>;

  // Writes an answer piece by piece; false once the client has gone.
  using Sender = std::function<bool(std::string_view bytes)>;
  // Answers through send, for answers that never end or arrive in parts.
  using StreamHandler = std::function<void(const std::string& request, const Sender& send)>;

  explicit LoopbackServer(Handler handler);
  explicit LoopbackServer(StreamHandler handler);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  uint16_t Port() const { return listener_.Port(); }
  // "http://127.0.0.1:<port>" followed by path.
  std::string Url(std::string_view path = "/") const;
  std::vector<std::string> Requests() const;

  // A complete answer with status 200 and the given body.
  static std::string Ok(std::string_view body,
                        std::string_view contentType = "text/html; charset=utf-8");

 private:
  void Answer(int fd);

  StreamHandler handler_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  LoopbackListener listener_;  // last: its thread stops before the members above go
};

}  // namespace rolvane::testing
