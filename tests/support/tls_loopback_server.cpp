/*
 * Serves HTTPS over the descriptors that the listener accepts. The constructor builds a single
 * SSL_CTX from a freshly issued certificate and starts the listener last; after that Answer
 * carries a connection from handshake to reply. During the handshake OpenSSL calls SelectProtocol,
 * which leaves the client's ALPN offer in offer_ for Answer to record. The recorded vectors are
 * shared with the test's own thread and so are guarded by mutex_, and the getters hand out copies.
 */
#include "tests/support/tls_loopback_server.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <stdexcept>

#include "tests/support/test_authority.h"
#include "tests/support/test_system.h"

namespace rolvane::testing {

TlsLoopbackServer::TlsLoopbackServer(Handler handler, std::string subjectAltNames, Alpn alpn)
    : handler_(std::move(handler)), alpn_(alpn) {
  const TestAuthority authority;
  const ServerCredentials credentials = authority.Issue(subjectAltNames);
  authorityPem_ = authority.CertificatePem();

  context_ = SSL_CTX_new(TLS_server_method());
  if (context_ == nullptr)
    throw std::runtime_error("TLS test server: context");
  BIO* certificate = BIO_new_mem_buf(credentials.certificatePem.data(),
                                     static_cast<int>(credentials.certificatePem.size()));
  X509* cert = PEM_read_bio_X509(certificate, nullptr, nullptr, nullptr);
  BIO_free(certificate);
  BIO* key =
      BIO_new_mem_buf(credentials.keyPem.data(), static_cast<int>(credentials.keyPem.size()));
  EVP_PKEY* privateKey = PEM_read_bio_PrivateKey(key, nullptr, nullptr, nullptr);
  BIO_free(key);
  // The context takes its own references to the certificate and key, so both can be freed below
  // whether or not this succeeded.
  const bool used = cert && privateKey && SSL_CTX_use_certificate(context_, cert) == 1 &&
                    SSL_CTX_use_PrivateKey(context_, privateKey) == 1;
  X509_free(cert);
  EVP_PKEY_free(privateKey);
  if (!used)
    throw std::runtime_error("TLS test server: server certificate");
  // The context keeps this raw pointer, so the object must stay at one address; the deleted copy
  // operations see to that.
  SSL_CTX_set_alpn_select_cb(context_, &TlsLoopbackServer::SelectProtocol, this);

  listener_.Start([this](int fd) {
    // A thread_local initializer runs once per thread, so the first connection sets up the thread
    // that does the writing.
    static thread_local const bool blocked = [] {
      os::IgnoreBrokenPipeOnThisThread();
      return true;
    }();
    (void)blocked;
    Answer(fd);
  });
}

TlsLoopbackServer::~TlsLoopbackServer() {
  // Answer uses context_, so the listener has to stop before the context is freed.
  listener_.Stop();
  SSL_CTX_free(context_);
}

std::string TlsLoopbackServer::Url(std::string_view path, std::string_view host) const {
  return "https://" + std::string(host) + ":" + std::to_string(Port()) + std::string(path);
}

std::vector<std::string> TlsLoopbackServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> TlsLoopbackServer::ServerNames() const {
  std::lock_guard lock(mutex_);
  return serverNames_;
}

std::vector<std::string> TlsLoopbackServer::OfferedProtocols() const {
  std::lock_guard lock(mutex_);
  return offered_;
}

int TlsLoopbackServer::SelectProtocol(SSL*, const unsigned char** out, unsigned char* outLength,
                                      const unsigned char* in, unsigned int inLength, void* self) {
  auto* server = static_cast<TlsLoopbackServer*>(self);
  // The offer is a list of length-prefixed names.
  std::string offered;
  const unsigned char* h2 = nullptr;
  const unsigned char* http11 = nullptr;
  // An offer of h2 and http/1.1 takes 3 + 9 = 12 bytes: i goes 0, 3, 12. A name whose length runs
  // past the end stops the loop.
  for (unsigned int i = 0; i < inLength && i + 1 + in[i] <= inLength; i += 1u + in[i]) {
    const std::string name(reinterpret_cast<const char*>(in + i + 1), in[i]);
    offered += (offered.empty() ? "" : ",") + name;
    if (name == "h2")
      h2 = in + i;
    if (name == "http/1.1")
      http11 = in + i;
  }
  server->offer_ = offered;  // connections are answered one at a time
  const unsigned char* chosen = h2 ? h2 : http11;
  // NOACK lets the handshake go on without ALPN.
  if (server->alpn_ != Alpn::kPreferH2 || chosen == nullptr)
    return SSL_TLSEXT_ERR_NOACK;
  *out = chosen + 1;
  *outLength = chosen[0];
  return SSL_TLSEXT_ERR_OK;
}

void TlsLoopbackServer::Answer(int fd) {
  // A client that stalls must not stall the tests.
  os::SetTimeouts(fd, 5);
  SSL* ssl = SSL_new(context_);
  SSL_set_fd(ssl, fd);
  // Without an ALPN offer the callback does not run, and the previous connection's offer would be
  // recorded again.
  offer_.clear();
  const bool handshake = SSL_accept(ssl) == 1;
  {
    // Failed handshakes are recorded too, so this list can be longer than requests_.
    std::lock_guard lock(mutex_);
    offered_.push_back(offer_);
  }
  if (handshake) {
    const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
    std::string request;
    char buffer[4096];
    // Reading stops at the blank line, so a body is not waited for. A client that closes early
    // still has its partial request recorded and answered.
    while (request.find("\r\n\r\n") == std::string::npos) {
      const int n = SSL_read(ssl, buffer, sizeof buffer);
      if (n <= 0)
        break;
      request.append(buffer, static_cast<size_t>(n));
    }
    {
      // Recording comes before the reply, so a test that has its answer also finds the request.
      std::lock_guard lock(mutex_);
      serverNames_.push_back(name ? name : "");
      requests_.push_back(request);
    }
    const std::string answer = handler_(request);
    size_t sent = 0;
    while (sent < answer.size()) {
      const int n = SSL_write(ssl, answer.data() + sent, static_cast<int>(answer.size() - sent));
      if (n <= 0)
        break;
      sent += static_cast<size_t>(n);
    }
    if (!skipCloseNotify_)
      SSL_shutdown(ssl);
  }
  SSL_free(ssl);
  ERR_clear_error();
}

}  // namespace rolvane::testing
