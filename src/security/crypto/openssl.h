#pragma once

#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

#include "base/result/result.h"
#include "platform/libcrypto/libcrypto.h"
#include "security/crypto/bigint.h"

// What the sources of this layer share in calling OpenSSL. No other header includes this one.
namespace qx::crypto::openssl {

template <auto Free>
struct Deleter {
  void operator()(auto* object) const { Free(object); }
};

template <class T, auto Free>
using Owned = std::unique_ptr<T, Deleter<Free>>;

using Key = Owned<EVP_PKEY, EVP_PKEY_free>;
using KeyContext = Owned<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;

// Never null, which many functions take to mean "not given".
inline const unsigned char* In(std::string_view bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.empty() ? "" : bytes.data());
}

inline unsigned char* Out(std::span<char> buffer) { return reinterpret_cast<unsigned char*>(buffer.data()); }

// The text with OpenSSL's reason for the latest failure, which is then forgotten.
Error Failure(std::string_view what);

// For calls that no input can make fail.
void Require(bool succeeded);

// The numbers are named by OSSL_PKEY_PARAM_*; the selection is EVP_PKEY_PUBLIC_KEY or EVP_PKEY_KEYPAIR.
using Number = std::pair<const char*, BigInt>;
Result<Key> MakeRSAKey(int selection, std::initializer_list<Number> numbers);
Result<Key> MakeP256PublicKey(std::string_view encodedPoint);
Result<Key> MakeP256PrivateKey(const BigInt& scalar);

Result<Key> GenerateRSAKey(size_t bits);

// The number named by an OSSL_PKEY_PARAM_*; zero when the key has none.
BigInt GetNumber(const Key& key, const char* name);

}  // namespace qx::crypto::openssl
