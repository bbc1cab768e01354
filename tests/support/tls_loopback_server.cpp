#include "tls_loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>

namespace rolvane::testing {
namespace {

struct KeyDeleter {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertDeleter {
  void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

void Check(bool ok, const char* what) {
  if (!ok)
    throw std::runtime_error(std::string("TLS test server: ") + what);
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  Check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

Cert MakeCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
              long serial) {
  Cert cert(X509_new());
  Check(cert != nullptr, "certificate");
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
  X509* signer = issuer ? issuer : cert.get();
  AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  if (issuer)
    AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  (void)issuerKey;
  return cert;
}

std::string ToPem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<size_t>(size));
  BIO_free(bio);
  return pem;
}

}  // namespace

TlsLoopbackServer::TlsLoopbackServer(Handler handler, std::string subjectAltNames, Alpn alpn)
    : handler_(std::move(handler)), alpn_(alpn) {
  Key authorityKey(EVP_EC_gen("P-256"));
  Key serverKey(EVP_EC_gen("P-256"));
  Check(authorityKey && serverKey, "keys");

  Cert authority = MakeCert(authorityKey.get(), "Rolvane Test Authority", nullptr, nullptr, 1);
  AddExtension(authority.get(), authority.get(), NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(authority.get(), authority.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  Check(X509_sign(authority.get(), authorityKey.get(), EVP_sha256()) > 0, "sign authority");

  Cert server =
      MakeCert(serverKey.get(), "Rolvane Test Server", authority.get(), authorityKey.get(), 2);
  AddExtension(server.get(), authority.get(), NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(server.get(), authority.get(), NID_ext_key_usage, "serverAuth");
  AddExtension(server.get(), authority.get(), NID_subject_alt_name, subjectAltNames.c_str());
  Check(X509_sign(server.get(), authorityKey.get(), EVP_sha256()) > 0, "sign server");
  authorityPem_ = ToPem(authority.get());

  context_ = SSL_CTX_new(TLS_server_method());
  Check(context_ != nullptr, "context");
  Check(SSL_CTX_use_certificate(context_, server.get()) == 1 &&
            SSL_CTX_use_PrivateKey(context_, serverKey.get()) == 1,
        "server certificate");
  SSL_CTX_set_alpn_select_cb(context_, &TlsLoopbackServer::SelectProtocol, this);

  listener_.Start([this](int fd) {
    // OpenSSL writes with plain write(): a client that hangs up on a handshake must not take
    // the test process down with SIGPIPE.
    static thread_local const bool blocked = [] {
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      return pthread_sigmask(SIG_BLOCK, &pipe, nullptr) == 0;
    }();
    (void)blocked;
    Answer(fd);
  });
}

TlsLoopbackServer::~TlsLoopbackServer() {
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
  if (server->alpn_ != Alpn::kPreferH2 || chosen == nullptr)
    return SSL_TLSEXT_ERR_NOACK;
  *out = chosen + 1;
  *outLength = chosen[0];
  return SSL_TLSEXT_ERR_OK;
}

void TlsLoopbackServer::Answer(int fd) {
  // A client that stalls must not stall the tests.
  timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  SSL* ssl = SSL_new(context_);
  SSL_set_fd(ssl, fd);
  offer_.clear();
  const bool handshake = SSL_accept(ssl) == 1;
  {
    std::lock_guard lock(mutex_);
    offered_.push_back(offer_);
  }
  if (handshake) {
    const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const int n = SSL_read(ssl, buffer, sizeof buffer);
      if (n <= 0)
        break;
      request.append(buffer, static_cast<size_t>(n));
    }
    {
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
    SSL_shutdown(ssl);
  }
  SSL_free(ssl);
  ERR_clear_error();
}

}  // namespace rolvane::testing
