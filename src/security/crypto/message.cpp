/*
 * Decodes what a message carries beside its ciphertext, which is the salt of a key derivation and
 * the protected header.
 */
#include "security/crypto/message.h"

#include "base/encoding/encoding.h"

namespace qx::crypto {

Result<std::string> MUKParams::SaltBytes() const { return base64::RelaxedBase64URLDecodeString(Salt); }

std::optional<MUKParams> JweB::GetMUKParams() const {
  // A partial set of parameters counts as none, and so does a count of zero or less.
  if (Alg.empty() || P2S.empty() || P2C <= 0) return std::nullopt;
  return MUKParams{.Alg = Alg, .IterationsCount = P2C, .Salt = P2S};
}

Result<JweHeader> Jwe::GetHeader() const {
  const std::string header = QX_TRY(base64::RelaxedBase64URLDecodeString(Protected));
  return json::Decode<JweHeader>(header);
}

}  // namespace qx::crypto
