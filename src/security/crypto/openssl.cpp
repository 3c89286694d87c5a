/*
 * Makes OpenSSL keys from bare numbers, an encoded point or a bit count, and turns OpenSSL's
 * errors into this program's. The functions that import a key fill a parameter builder and pass it
 * to makeKey, which returns a failure for values OpenSSL refuses. Require panics instead, for
 * steps that do not depend on such values.
 */
#include "security/crypto/openssl.h"

namespace qx::crypto::openssl {
namespace {

using Builder = Owned<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>;

Builder newBuilder() {
  Builder builder(OSSL_PARAM_BLD_new());
  Require(builder != nullptr);
  return builder;
}

Builder newP256Builder() {
  Builder builder = newBuilder();
  Require(OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, SN_X9_62_prime256v1, 0) == 1);
  return builder;
}

Result<Key> makeKey(const char* algorithm, int selection, const Builder& builder) {
  const Owned<OSSL_PARAM, OSSL_PARAM_free> params(OSSL_PARAM_BLD_to_param(builder.get()));
  const KeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, algorithm, nullptr));
  EVP_PKEY* key = nullptr;
  if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
      EVP_PKEY_fromdata(context.get(), &key, selection, params.get()) != 1) {
    return Failure(fmt::format("invalid {} key", algorithm));
  }
  return Key(key);
}

}  // namespace

Error Failure(std::string_view what) {
  // The text is static, so it outlives the clearing below. It is null when the queue is empty, and
  // the message is then `what` alone.
  const char* reason = ERR_reason_error_string(ERR_peek_error());
  // What stays in the thread's queue would be taken for the cause of its next TLS failure.
  ERR_clear_error();
  return reason != nullptr ? Fail("{}: {}", what, reason) : Fail("{}", what);
}

void Require(bool succeeded) {
  if (!succeeded) Panic(Failure("OpenSSL failed").Message());
}

Result<Key> MakeRSAKey(int selection, std::initializer_list<Number> numbers) {
  const Builder builder = newBuilder();
  // The builder holds pointers to the numbers until makeKey converts it. They are bound by
  // reference for that reason: a copy made in the loop would be gone by then.
  for (const auto& [name, number] : numbers) Require(OSSL_PARAM_BLD_push_BN(builder.get(), name, number.Native()) == 1);
  return makeKey("RSA", selection, builder);
}

Result<Key> MakeP256PublicKey(std::string_view encodedPoint) {
  const Builder builder = newP256Builder();
  Require(OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, encodedPoint.data(),
                                           encodedPoint.size()) == 1);
  return makeKey("EC", EVP_PKEY_PUBLIC_KEY, builder);
}

Result<Key> MakeP256PrivateKey(const BigInt& scalar) {
  const Builder builder = newP256Builder();
  Require(OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PRIV_KEY, scalar.Native()) == 1);
  return makeKey("EC", EVP_PKEY_KEYPAIR, builder);
}

Result<Key> GenerateRSAKey(size_t bits) {
  // The bit count is a variadic argument that OpenSSL reads as size_t, so it must have exactly
  // that type.
  Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", bits));
  if (!key) return Failure("failed to generate RSA key");
  return key;
}

BigInt GetNumber(const Key& key, const char* name) {
  BigInt number;
  BIGNUM* native = number.Native();
  // Given a BIGNUM, OpenSSL fills it instead of allocating one, so the value lands in `number` and
  // there is nothing more to free.
  EVP_PKEY_get_bn_param(key.get(), name, &native);
  return number;
}

}  // namespace qx::crypto::openssl
