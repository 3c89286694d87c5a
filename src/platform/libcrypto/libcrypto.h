#pragma once

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include "base/os/shared_library.h"

// OpenSSL, loaded at the first call. Linked, it would double the start-up time of every run that needs no cryptography.
//
// Each function in the list below gets a namesake in `qx` that hides it and forwards to it, so code in our namespaces
// calls OpenSSL as its manual says. One that is missing from the list is a link error.
namespace qx::libcrypto {

// How the library starts, before its first other call: without the configuration file and the clean-up at exit, which
// cost milliseconds, as every setting that matters is made in code. Nor does it fill the table of ciphers by their old
// names, which the first use of any cipher read whole: every cipher is fetched by its name, and the digests, which
// certificate checks still look up that way, keep their table.
inline constexpr uint64_t kStartOptions =
    OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_ATEXIT | OPENSSL_INIT_NO_ADD_ALL_CIPHERS;

// How libcrypto and libssl are loaded. The two bind some 4,400 symbols as they load, nearly all their own; of the C
// library's variables, libcrypto reads stdin and stderr, and libssl none. With their own symbols first, a malloc that
// is preloaded still serves them, through the allocators that qx gives libcrypto first: it calls the C library's malloc
// and free directly only in its defaults of those, in the configuration calls that qx never makes, and for a
// directory's listing, which it frees itself.
inline constexpr os::SharedLibrary::Binding kBinding = os::SharedLibrary::Binding::kOwnFirst;

// Both stop the program when the library, or a function of it, is not installed.
const os::SharedLibrary& Library();
void Require(const Status& bound);

// The functions below, each found when the library loads. A lookup takes the loader's lock, which a library loading on
// another thread, as libssl does, holds for a millisecond.
void* const* Functions();

template <class Name, class Function>
Function* Bound() {
  return reinterpret_cast<Function*>(Functions()[Name::kIndex]);
}

template <class Name, class Function>
struct Forward;

template <class Name, class Returned, class... Args>
struct Forward<Name, Returned(Args...)> {
  static Returned Call(Args... args) { return Bound<Name, Returned(Args...)>()(args...); }
  static constexpr auto* kCall = Call;
};

template <class Name, class Returned, class... Args>
struct Forward<Name, Returned(Args..., ...)> {
  static constexpr auto kCall = [](Args... args, auto... rest) {
    return Bound<Name, Returned(Args..., ...)>()(args..., rest...);
  };
};

}  // namespace qx::libcrypto

// clang-format off
#define QX_LIBCRYPTO_FUNCTIONS(X) \
  X(ASN1_INTEGER_set) X(BIO_clear_flags) X(BIO_ctrl) X(BIO_get_data) X(BIO_get_new_index) X(BIO_meth_new) \
  X(BIO_meth_set_ctrl) X(BIO_meth_set_read_ex) X(BIO_new) X(BIO_new_mem_buf) X(BIO_s_mem) X(BIO_set_data) \
  X(BIO_set_flags) X(BIO_set_init) X(BIO_vfree) \
  X(BN_CTX_free) X(BN_CTX_secure_new) X(BN_add) X(BN_bin2bn) X(BN_bn2binpad) X(BN_clear_free) X(BN_cmp) X(BN_copy) \
  X(BN_exp) X(BN_gcd) X(BN_get_rfc3526_prime_3072) X(BN_get_rfc3526_prime_4096) X(BN_get_rfc3526_prime_6144) \
  X(BN_get_rfc3526_prime_8192) X(BN_get_word) X(BN_is_zero) X(BN_mod_exp_mont_consttime) X(BN_mul) X(BN_nnmod) \
  X(BN_num_bits) X(BN_rshift) X(BN_secure_new) X(BN_set_word) X(BN_sub) X(CRYPTO_memcmp) X(ECDSA_SIG_free) \
  X(ECDSA_SIG_get0_r) X(ECDSA_SIG_get0_s) X(ECDSA_SIG_new) X(ECDSA_SIG_set0) X(EC_GROUP_free) X(EC_GROUP_get_curve) \
  X(EC_GROUP_get_order) X(EC_GROUP_new_by_curve_name) X(ERR_clear_error) X(ERR_get_error) X(ERR_peek_error) X(ERR_peek_last_error) \
  X(ERR_reason_error_string) X(EVP_CIPHER_CTX_ctrl) X(EVP_CIPHER_CTX_free) X(EVP_CIPHER_CTX_new) X(EVP_CIPHER_fetch) \
  X(EVP_CipherFinal_ex) X(EVP_CipherInit_ex) X(EVP_CipherUpdate) X(EVP_Digest) X(EVP_DigestFinal_ex) \
  X(EVP_DigestInit_ex) X(EVP_DigestUpdate) X(EVP_KDF_CTX_free) X(EVP_MD_CTX_free) X(EVP_MD_CTX_new) \
  X(EVP_KDF_CTX_new) X(EVP_KDF_derive) X(EVP_KDF_fetch) X(EVP_KDF_free) X(EVP_MAC_CTX_dup) X(EVP_MAC_CTX_free) \
  X(EVP_MAC_CTX_new) X(EVP_MAC_CTX_set_params) X(EVP_MAC_fetch) X(EVP_MAC_final) X(EVP_MAC_init) X(EVP_MAC_update) \
  X(EVP_MD_fetch) X(EVP_MD_get_size) X(EVP_PKCS82PKEY) X(EVP_PKEY2PKCS8) X(EVP_PKEY_CTX_dup) X(EVP_PKEY_CTX_free) \
  X(EVP_PKEY_CTX_new_from_name) X(EVP_PKEY_CTX_new_from_pkey) \
  X(EVP_PKEY_CTX_set_rsa_mgf1_md) X(EVP_PKEY_CTX_set_rsa_oaep_md) X(EVP_PKEY_CTX_set_rsa_padding) \
  X(EVP_PKEY_Q_keygen) X(EVP_PKEY_decrypt) X(EVP_PKEY_decrypt_init) X(EVP_PKEY_encrypt) X(EVP_PKEY_encrypt_init) \
  X(EVP_PKEY_free) X(EVP_PKEY_fromdata) X(EVP_PKEY_fromdata_init) X(EVP_PKEY_get_base_id) X(EVP_PKEY_get_bits) \
  X(EVP_PKEY_get_bn_param) X(EVP_PKEY_get_raw_private_key) X(EVP_PKEY_get_size) X(EVP_PKEY_sign) \
  X(EVP_PKEY_sign_init) X(EVP_PKEY_verify) X(EVP_PKEY_verify_init) X(EVP_aes_128_gcm) X(EVP_aes_192_gcm) \
  X(EVP_aes_256_gcm) X(EVP_sha1) X(EVP_sha256) X(OPENSSL_cleanse) X(OPENSSL_sk_free) X(OPENSSL_sk_num) X(OPENSSL_sk_value) \
  X(OSSL_PARAM_BLD_free) X(OSSL_PARAM_BLD_new) X(OSSL_PARAM_BLD_push_BN) X(OSSL_PARAM_BLD_push_octet_string) \
  X(OSSL_PARAM_BLD_push_utf8_string) X(OSSL_PARAM_BLD_to_param) X(OSSL_PARAM_construct_end) \
  X(OSSL_PARAM_construct_octet_string) X(OSSL_PARAM_construct_utf8_string) X(OSSL_PARAM_free) \
  X(PEM_X509_INFO_read_bio) X(PEM_read_bio_PrivateKey) X(PEM_read_bio_X509) X(PEM_read_bio_X509_AUX) X(PEM_write_bio_PrivateKey) \
  X(PEM_write_bio_X509) \
  X(PKCS5_PBKDF2_HMAC) X(PKCS8_PRIV_KEY_INFO_free) X(RAND_bytes) X(X509V3_EXT_conf_nid) X(X509_EXTENSION_free) \
  X(X509_NAME_add_entry_by_txt) X(X509_STORE_CTX_get0_cert) X(X509_STORE_CTX_set_error) X(X509_VERIFY_PARAM_set1_ip_asc) \
  X(X509_verify_cert) X(X509_INFO_free) X(X509_LOOKUP_get_method_data) X(X509_LOOKUP_get_store) \
  X(X509_LOOKUP_meth_new) X(X509_LOOKUP_meth_set_get_by_subject) X(X509_LOOKUP_set_method_data) X(X509_NAME_hash_ex) \
  X(X509_OBJECT_get0_X509) X(X509_OBJECT_retrieve_by_subject) X(X509_OBJECT_set1_X509) X(X509_STORE_add_cert) \
  X(X509_STORE_add_crl) X(X509_STORE_add_lookup) X(X509_STORE_get0_objects) X(X509_STORE_lock) X(X509_STORE_unlock) \
  X(X509_get_default_cert_dir) X(X509_get_default_cert_file) X(X509_verify_cert_error_string) X(X509_add_ext) X(X509_cmp) \
  X(X509_free) X(X509_get_serialNumber) X(X509_get_subject_name) X(X509_getm_notAfter) X(X509_getm_notBefore) \
  X(X509_gmtime_adj) X(X509_new) X(X509_set_issuer_name) X(X509_set_pubkey) X(X509_set_version) X(X509_sign) \
  X(d2i_ECDSA_SIG) X(d2i_PKCS8_PRIV_KEY_INFO) X(d2i_PrivateKey) X(i2d_ECDSA_SIG) X(i2d_PKCS8_PRIV_KEY_INFO) \
  X(CRYPTO_free) X(PEM_read_bio) X(X509_CRL_free) X(X509_NAME_get0_der) X(d2i_X509) X(d2i_X509_AUX) X(d2i_X509_CRL)
// clang-format on

namespace qx::libcrypto {
#define QX_LIBCRYPTO_INDEX(name) k_##name,
enum Index : size_t { QX_LIBCRYPTO_FUNCTIONS(QX_LIBCRYPTO_INDEX) kFunctionCount };
#undef QX_LIBCRYPTO_INDEX
#define QX_LIBCRYPTO_NAME(name) #name,
inline constexpr const char* kFunctionNames[] = {QX_LIBCRYPTO_FUNCTIONS(QX_LIBCRYPTO_NAME)};
#undef QX_LIBCRYPTO_NAME
}  // namespace qx::libcrypto

#define QX_LIBCRYPTO_FORWARD(name)                                                                  \
  namespace qx::libcrypto::names {                                                                  \
  struct name {                                                                                     \
    static constexpr size_t kIndex = k_##name;                                                      \
  };                                                                                                \
  }                                                                                                 \
  namespace qx {                                                                                    \
  inline constexpr auto name = libcrypto::Forward<libcrypto::names::name, decltype(::name)>::kCall; \
  }
QX_LIBCRYPTO_FUNCTIONS(QX_LIBCRYPTO_FORWARD)
#undef QX_LIBCRYPTO_FORWARD
#undef QX_LIBCRYPTO_FUNCTIONS
