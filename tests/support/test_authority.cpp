/*
 * Creates a self-signed authority and server certificates signed by it, using OpenSSL. The
 * constructor makes the authority and keeps only its PEM text; Issue parses that text again on
 * each call, so no OpenSSL object outlives a call. Each certificate is filled in first, given its
 * extensions next and signed last, because the signature covers everything before it. Owning
 * pointers release the objects when a failed check throws.
 */
#include "tests/support/test_authority.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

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
struct BioDeleter {
  void operator()(BIO* b) const { BIO_free(b); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;
using Bio = std::unique_ptr<BIO, BioDeleter>;

// Turns an OpenSSL failure into an exception that names the step, which ends the construction or
// the issue under way.
void Check(bool ok, const char* what) {
  if (!ok)
    throw std::runtime_error(std::string("test authority: ") + what);
}

// Builds the extension from OpenSSL's configuration notation. The context supplies both
// certificates, since some values are computed from them: "hash" from the subject's public key,
// "keyid:always" from the issuer's key identifier.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  Check(ext != nullptr, "extension");
  // Position -1 appends. The certificate stores its own copy, so the extension must still be freed
  // here.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Returns an unsigned certificate; the caller adds the extensions that set its role and then signs
// it. A null issuer makes the certificate its own issuer.
Cert MakeCert(EVP_PKEY* key, const char* commonName, X509* issuer, long serial) {
  Cert cert(X509_new());
  Check(cert != nullptr, "certificate");
  // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Starting an hour in the past tolerates a clock that runs slightly behind; the certificate ends
  // 24 hours from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24L * 3600);
  X509_set_pubkey(cert.get(), key);
  // Points into the certificate, so adding the entry changes the subject in place and there is
  // nothing to free.
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
  X509* signer = issuer ? issuer : cert.get();
  // Needs the public key set above. An authority gets its identifier here, which the certificates
  // it issues then refer to.
  AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  if (issuer)
    AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  return cert;
}

std::string Drain(BIO* bio) {
  char* data = nullptr;
  // The data still belongs to the BIO, so it is copied into a string before the BIO goes.
  const long size = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<size_t>(size));
}

std::string CertPem(X509* cert) {
  Bio bio(BIO_new(BIO_s_mem()));
  Check(bio && PEM_write_bio_X509(bio.get(), cert) == 1, "write certificate");
  return Drain(bio.get());
}

std::string KeyPem(EVP_PKEY* key) {
  Bio bio(BIO_new(BIO_s_mem()));
  // With no cipher and no passphrase the key is written unencrypted, so a server can load it
  // without a prompt.
  Check(bio && PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "write key");
  return Drain(bio.get());
}

Cert ReadCert(const std::string& pem) {
  // The BIO reads the string's bytes in place, so the string must outlive it.
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  Cert cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
  Check(cert != nullptr, "read certificate");
  return cert;
}

Key ReadKey(const std::string& pem) {
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  Key key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  Check(key != nullptr, "read key");
  return key;
}

}  // namespace

TestAuthority::TestAuthority() {
  Key key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "key");
  Cert authority = MakeCert(key.get(), "Rolvane Test Authority", nullptr, 1);
  // Clients accept a certificate as an issuer only if it is marked as an authority; the key usage
  // below likewise permits signing certificates.
  AddExtension(authority.get(), authority.get(), NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(authority.get(), authority.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  Check(X509_sign(authority.get(), key.get(), EVP_sha256()) > 0, "sign authority");
  certificatePem_ = CertPem(authority.get());
  keyPem_ = KeyPem(key.get());
}

ServerCredentials TestAuthority::Issue(const std::string& subjectAltNames) const {
  const Cert authority = ReadCert(certificatePem_);
  const Key authorityKey = ReadKey(keyPem_);
  // Each call makes a new key pair; the authority's key is used only for signing and is not part
  // of the result.
  Key key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "key");
  Cert server = MakeCert(key.get(), "Rolvane Test Server", authority.get(), 2);
  AddExtension(server.get(), authority.get(), NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(server.get(), authority.get(), NID_ext_key_usage, "serverAuth");
  // Text that OpenSSL cannot parse yields no extension, and the check in AddExtension throws.
  AddExtension(server.get(), authority.get(), NID_subject_alt_name, subjectAltNames.c_str());
  Check(X509_sign(server.get(), authorityKey.get(), EVP_sha256()) > 0, "sign server");
  return {CertPem(server.get()), KeyPem(key.get())};
}

}  // namespace rolvane::testing
