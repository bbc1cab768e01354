// An HTTPS server on 127.0.0.1 for tests, with an authority and a server certificate made
// when it starts. Like LoopbackServer it records each request and answers it with the bytes
// a handler returns, then closes the connection.
#pragma once

#include <openssl/types.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "loopback_listener.h"

namespace rolvane::testing {

class TlsLoopbackServer {
 public:
  using Handler = std::function<std::string(const std::string& request)>;

  // subjectAltNames in OpenSSL's notation, e.g. "IP:127.0.0.1,DNS:localhost".
  explicit TlsLoopbackServer(Handler handler,
                             std::string subjectAltNames = "IP:127.0.0.1,DNS:localhost");
  ~TlsLoopbackServer();
  TlsLoopbackServer(const TlsLoopbackServer&) = delete;
  TlsLoopbackServer& operator=(const TlsLoopbackServer&) = delete;

  uint16_t Port() const { return listener_.Port(); }
  // "https://<host>:<port>" followed by path.
  std::string Url(std::string_view path = "/", std::string_view host = "127.0.0.1") const;
  // The authority that signed the server's certificate, as PEM.
  const std::string& AuthorityPem() const { return authorityPem_; }
  std::vector<std::string> Requests() const;
  // The server name each handshake asked for (empty when none was sent).
  std::vector<std::string> ServerNames() const;

 private:
  void Answer(int fd);

  Handler handler_;
  SSL_CTX* context_ = nullptr;
  std::string authorityPem_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::vector<std::string> serverNames_;
  LoopbackListener listener_;  // last: its thread stops before the members above go
};

}  // namespace rolvane::testing
