/*
 * Makes a key and a certificate signed with it, both in memory, and returns them as PEM text. Each
 * OpenSSL object is held by an owner that frees it and panics if it could not be made.
 */
#include "platform/tls/certificate.h"

#include <memory>

#include "base/result/result.h"
#include "platform/libcrypto/libcrypto.h"

namespace qx::tls {
namespace {

template <class T>
std::unique_ptr<T, void (*)(T*)> own(T* object, void (*release)(T*)) {
  if (object == nullptr) Panic("cannot make a certificate");
  return {object, release};
}

std::string pemOf(const auto& write) {
  const auto buffer = own(BIO_new(BIO_s_mem()), BIO_vfree);
  write(buffer.get());
  char* text = nullptr;
  const auto size = static_cast<size_t>(BIO_get_mem_data(buffer.get(), &text));
  // Copied, because the text belongs to the buffer, which is freed on return.
  return {text, size};
}

}  // namespace

Certificate Certificate::Generate(const std::vector<std::string>& hostNames) {
  const auto key = own(EVP_EC_gen("P-256"), EVP_PKEY_free);
  const auto certificate = own(X509_new(), X509_free);
  X509* x509 = certificate.get();
  X509_set_version(x509, X509_VERSION_3);
  ASN1_INTEGER_set(X509_get_serialNumber(x509), 1);
  // Valid from an hour ago, so that a peer whose clock is somewhat behind accepts it.
  X509_gmtime_adj(X509_getm_notBefore(x509), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x509), 30L * 24 * 3600);
  X509_set_pubkey(x509, key.get());

  const auto* subject = reinterpret_cast<const unsigned char*>("qx");
  X509_NAME_add_entry_by_txt(X509_get_subject_name(x509), "CN", MBSTRING_ASC, subject, -1, -1, 0);
  X509_set_issuer_name(x509, X509_get_subject_name(x509));

  std::string names = "IP:127.0.0.1";
  for (const std::string& name : hostNames) names += ",DNS:" + name;
  const auto extension =
      own(X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, names.c_str()), X509_EXTENSION_free);
  X509_add_ext(x509, extension.get(), -1);
  // Comes last, since the signature covers everything set above.
  X509_sign(x509, key.get(), EVP_sha256());

  // The key is written without a cipher, so KeyPEM is readable without a password.
  return {.PEM = pemOf([&](BIO* out) { PEM_write_bio_X509(out, x509); }),
          .KeyPEM = pemOf(
              [&](BIO* out) { PEM_write_bio_PrivateKey(out, key.get(), nullptr, nullptr, 0, nullptr, nullptr); })};
}

}  // namespace qx::tls
