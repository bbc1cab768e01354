// An HTTPS server on 127.0.0.1 for tests, with an authority and a server certificate made
// when it starts. Like LoopbackServer it records each request and answers it with the bytes
// a handler returns, then closes the connection.
#pragma once

#include <openssl/types.h>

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

class TlsLoopbackServer {
 public:
  using Handler = std::function<std::string(const std::string& request)>;

  // What the server does with the protocols a client offers by ALPN.
  enum class Alpn {
    kIgnore,    // selects none, like a server without ALPN
    kPreferH2,  // selects "h2" whenever it is offered, else "http/1.1" when offered
  };

  // subjectAltNames in OpenSSL's notation, e.g. "IP:127.0.0.1,DNS:localhost".
  explicit TlsLoopbackServer(Handler handler,
                             std::string subjectAltNames = "IP:127.0.0.1,DNS:localhost",
                             Alpn alpn = Alpn::kIgnore);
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
  // The protocols each handshake offered by ALPN, comma-separated in the client's order
  // (empty when it offered none).
  std::vector<std::string> OfferedProtocols() const;
  // Ends each answer with a bare TCP close, without TLS's close_notify, as a forged FIN
  // would.
  void SkipCloseNotify() { skipCloseNotify_ = true; }

 private:
  static int SelectProtocol(SSL* ssl, const unsigned char** out, unsigned char* outLength,
                            const unsigned char* in, unsigned int inLength, void* self);
  void Answer(int fd);

  Handler handler_;
  SSL_CTX* context_ = nullptr;
  std::string authorityPem_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::vector<std::string> serverNames_;
  std::vector<std::string> offered_;
  std::string offer_;  // the handshake under way
  Alpn alpn_;
  std::atomic<bool> skipCloseNotify_ = false;
  LoopbackListener listener_;  // last: its thread stops before the members above go
};

}  // namespace rolvane::testing
