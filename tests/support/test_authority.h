// A certificate authority made when a test starts, and server certificates it signs, all as
// PEM for the tests' HTTPS servers (our own and nginx).
#pragma once

#include <string>

namespace rolvane::testing {

struct ServerCredentials {
  std::string certificatePem;
  std::string keyPem;
};

class TestAuthority {
 public:
  TestAuthority();

  // The authority's certificate, to be trusted by the client.
  const std::string& CertificatePem() const { return certificatePem_; }
  // A server certificate for subjectAltNames in OpenSSL's notation, e.g.
  // "IP:127.0.0.1,DNS:localhost", with its private key.
  ServerCredentials Issue(const std::string& subjectAltNames) const;

 private:
  std::string certificatePem_;
  std::string keyPem_;
};

}  // namespace rolvane::testing
