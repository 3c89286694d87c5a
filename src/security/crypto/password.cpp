/*
 * Prepares passwords and joins them with the Secret Key, holding the intermediate values in
 * SecretBytes.
 */
#include "security/crypto/password.h"

#include "base/encoding/encoding.h"
#include "base/text/unicode.h"
#include "security/crypto/primitives.h"

namespace qx::crypto {

SecretBytes NormalizePassword(std::string_view password) {
  // Decomposed before trimming, so that a no-break space at either end has become a plain one by
  // then.
  return SecretBytes(text::TrimSpace(SecretBytes::Take(text::NFKD(password))));
}

SecretBytes PrehashPassword(std::string_view password) {
  const SecretBytes digest = SecretBytes::Take(SHA256(NormalizePassword(password)));
  return SecretBytes::Take(base64::RawURLEncode(digest));
}

Result<SecretBytes> DeriveFromBothSecrets(std::string_view preparedPassword, std::string_view salt, int64_t iterations,
                                          const SecretKey& secretKey) {
  const SecretBytes mask = secretKey.HKDF();
  // The mask sets the length of PBKDF2's output, so the loop below changes every derived byte and
  // stays within both buffers.
  SecretBytes derived = QX_TRY(PBKDF2(preparedPassword, salt, iterations, mask.size()));
  for (size_t i = 0; i < mask.size(); ++i) derived.Writable()[i] ^= mask.View()[i];
  return derived;
}

}  // namespace qx::crypto
