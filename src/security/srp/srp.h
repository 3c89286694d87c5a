#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result/result.h"
#include "security/crypto/bigint.h"
#include "security/crypto/secret_bytes.h"
#include "security/srp/group.h"

namespace qx::srp {

// One side of one SRP-6a exchange, for one thread. The formulas are the service's, not those of RFC 5054: u and the key
// hash hexadecimal text without leading zeros, nothing is padded, and the server proves itself first.
class SRP {
 public:
  // Without k, the multiplier is SHA-256(N, g).
  static Result<SRP> NewClient(const Group& group, const crypto::BigInt& x,
                               const std::optional<crypto::BigInt>& k = {});
  static Result<SRP> NewServer(const Group& group, const crypto::BigInt& v,
                               const std::optional<crypto::BigInt>& k = {});

  const Group& GetGroup() const { return group_; }

  // A on the client, B on the server.
  const crypto::BigInt& EphemeralPublic() const { return isServer_ ? publicB_ : publicA_; }
  bool IsPublicValid(const crypto::BigInt& value) const;

  // An invalid value spoils the session for good.
  Status SetOthersPublic(const crypto::BigInt& value);

  Result<crypto::BigInt> Verifier();

  // The key and the proofs are computed once; later calls give the same whatever has changed.
  Result<crypto::SecretBytes> Key();
  Result<std::string> M(std::string_view salt, std::string_view username);
  bool GoodServerProof(std::string_view salt, std::string_view username, std::string_view proof);
  Result<std::string> ClientProof();
  bool GoodClientProof(std::string_view proof);

  // The whole state, secrets included, in a form that may change between versions.
  crypto::SecretBytes MarshalBinary() const;
  static Result<SRP> UnmarshalBinary(std::string_view snapshot);

 private:
  SRP() = default;
  static Result<SRP> start(const Group& group, const std::optional<crypto::BigInt>& k);
  static void visitState(auto& self, auto& visit);
  Status calculateU();
  crypto::BigInt premasterSecret() const;

  Group group_;
  crypto::BigInt ephemeralPrivate_;
  crypto::BigInt publicA_;
  crypto::BigInt publicB_;
  crypto::BigInt x_;
  crypto::BigInt v_;
  crypto::BigInt u_;
  crypto::BigInt k_;
  crypto::BigInt premasterKey_;
  crypto::SecretBytes key_;
  std::string m_;
  std::string clientProof_;
  bool isServer_ = false;
  bool badState_ = false;
  bool isServerProved_ = false;
};

}  // namespace qx::srp
