#include "sandbox/http/certificate.h"

#include <memory>

#include "platform/libcrypto/libcrypto.h"

namespace qx::sandbox {
namespace {

std::string pemOf(const auto& write) {
  const std::unique_ptr<BIO, void (*)(BIO*)> buffer(BIO_new(BIO_s_mem()), BIO_vfree);
  write(buffer.get());
  char* text = nullptr;
  const auto size = static_cast<size_t>(BIO_get_mem_data(buffer.get(), &text));
  return {text, size};
}

}  // namespace

Certificate SubjectOnlyCertificate(const std::string& host) {
  const std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  const std::unique_ptr<X509, void (*)(X509*)> certificate(X509_new(), X509_free);
  X509* x509 = certificate.get();
  X509_set_version(x509, X509_VERSION_3);
  ASN1_INTEGER_set(X509_get_serialNumber(x509), 1);
  X509_gmtime_adj(X509_getm_notBefore(x509), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x509), 24L * 3600);
  X509_set_pubkey(x509, key.get());
  const auto* name = reinterpret_cast<const unsigned char*>(host.c_str());
  X509_NAME_add_entry_by_txt(X509_get_subject_name(x509), "CN", MBSTRING_ASC, name, -1, -1, 0);
  X509_set_issuer_name(x509, X509_get_subject_name(x509));
  X509_sign(x509, key.get(), EVP_sha256());
  return {.PEM = pemOf([&](BIO* out) { PEM_write_bio_X509(out, x509); }),
          .KeyPEM = pemOf(
              [&](BIO* out) { PEM_write_bio_PrivateKey(out, key.get(), nullptr, nullptr, 0, nullptr, nullptr); })};
}

}  // namespace qx::sandbox
