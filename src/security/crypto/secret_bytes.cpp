/*
 * Makes, replaces and destroys buffers of key material so that old contents are overwritten before
 * their memory is released.
 */
#include "security/crypto/secret_bytes.h"

#include "platform/libcrypto/libcrypto.h"
#include "security/crypto/primitives.h"
#include "security/random/random.h"

namespace qx::crypto {

SecretBytes SecretBytes::Take(std::string&& bytes) {
  // This copies, since a named string converts to a view; the original must then be wiped
  // separately.
  SecretBytes secret(bytes);
  Wipe(bytes);
  return secret;
}

SecretBytes SecretBytes::Zeros(size_t size) {
  SecretBytes secret;
  secret.bytes_.resize(size);
  return secret;
}

SecretBytes SecretBytes::Random(size_t size) {
  SecretBytes secret = Zeros(size);
  random::FillBytes(secret.Writable());
  return secret;
}

SecretBytes& SecretBytes::operator=(SecretBytes other) noexcept {
  // The old bytes leave with the by-value parameter, whose destructor wipes them. Self-assignment
  // works too.
  bytes_.swap(other.bytes_);
  return *this;
}

SecretBytes::~SecretBytes() {
  if (!empty()) OPENSSL_cleanse(bytes_.data(), bytes_.size());
}

bool SecretBytes::operator==(const SecretBytes& other) const { return ConstantTimeEqual(*this, other); }

void Wipe(std::string& text) {
  OPENSSL_cleanse(text.data(), text.size());
  text.clear();
}

}  // namespace qx::crypto
