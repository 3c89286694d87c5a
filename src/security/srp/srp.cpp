/*
 * Runs one side of an SRP exchange: client and server reach the same key from x or v and their
 * ephemeral secrets, then prove to each other that they hold it. The order is NewClient or
 * NewServer, SetOthersPublic, Key, M and then the proofs. Results stay in the session's fields,
 * where a zero number or an empty string means not yet known. The session can be written to a
 * snapshot between steps and resumed from it.
 */
#include "security/srp/srp.h"

#include <algorithm>

#include "base/os/random.h"
#include "security/crypto/primitives.h"
#include "security/srp/snapshot.h"

namespace qx::srp {
namespace {

using crypto::BigInt;
using crypto::SecretBytes;
using crypto::SHA256;

Status checkModulus(const Group& group) {
  if (group.N.IsZero()) return Fail("group has 0 modulus");
  if ((group.N % 2).IsZero()) return Fail("group has an even modulus");
  return {};
}

BigInt drawExponent(const Group& group) {
  SecretBytes bytes = SecretBytes::Zeros(std::max(group.ExponentSize, 32));
  if (const Status drawn = os::FillRandom(bytes.Writable()); !drawn) {
    // The buffer starts as zeros, so carrying on after a failed draw could give a predictable
    // exponent.
    Panic(fmt::format("Failed to get random bytes: {}", drawn.error()));
  }
  return BigInt::FromBytes(bytes);
}

}  // namespace

Result<SRP> SRP::start(const Group& group, const std::optional<BigInt>& k) {
  if (group.N.IsZero()) return Fail("something is wrong if modulus is zero");
  QX_TRY(checkModulus(group));
  SRP session;
  session.group_ = group;
  // Both sides need the same k: the server adds k * v to B, and the client takes k * g^x off
  // again.
  session.k_ = k ? *k : BigInt::FromBytes(SHA256(group.N.Bytes() + group.Generator.Bytes()));
  session.ephemeralPrivate_ = drawExponent(group);
  return session;
}

Result<SRP> SRP::NewClient(const Group& group, const BigInt& x, const std::optional<BigInt>& k) {
  SRP session = QX_TRY(start(group, k));
  session.x_ = x;
  session.publicA_ = group.Generator.ModExp(session.ephemeralPrivate_, group.N);
  return session;
}

Result<SRP> SRP::NewServer(const Group& group, const BigInt& v, const std::optional<BigInt>& k) {
  if (v.IsZero()) return Fail("v must be known before B can be calculated");
  SRP session = QX_TRY(start(group, k));
  session.isServer_ = true;
  session.v_ = v;
  // With N = 23, g = 5, k = 3, v = 4 and an ephemeral secret of 6, g^6 leaves 8 and B = (12 + 8) %
  // 23 = 20.
  session.publicB_ = (session.k_ * v + group.Generator.ModExp(session.ephemeralPrivate_, group.N)) % group.N;
  return session;
}

// Refuses multiples of N, because A = 0 would make the server's premaster secret 0 whatever v is.
// With N = 23, 46 leaves 0 and is refused, while 24 leaves 1 and passes. For a prime N the GCD
// adds nothing to the zero test; it matters for a composite one.
bool SRP::IsPublicValid(const BigInt& value) const {
  if (group_.Generator.IsZero() || group_.N.IsZero()) return false;
  const BigInt residue = value % group_.N;
  return !residue.IsZero() && residue.GCD(group_.N) == 1;
}

Status SRP::SetOthersPublic(const BigInt& value) {
  if (!IsPublicValid(value)) {
    badState_ = true;
    // Key returns a finished key before it looks at badState_, so the key has to be dropped here
    // as well.
    key_ = {};
    return Fail("invalid public exponent");
  }
  (isServer_ ? publicA_ : publicB_) = value;
  return {};
}

Result<BigInt> SRP::Verifier() {
  if (isServer_) return Fail("server may not produce a verifier");
  if (badState_) return Fail("we have bad data");
  if (x_.IsZero()) return Fail("x must be known to calculate v");
  QX_TRY(checkModulus(group_));
  v_ = group_.Generator.ModExp(x_, group_.N);
  return v_;
}

Status SRP::calculateU() {
  // Ours is valid as made and the other side's was checked when it was set; a second GCD would cost milliseconds.
  if (publicA_.IsZero() || publicB_.IsZero()) return Fail("both A and B must be known to calculate u");
  // A comes before B on both sides. The text is hashed, so even the letter case of Hex matters to
  // u.
  u_ = BigInt::FromBytes(SHA256(publicA_.Hex() + publicB_.Hex()));
  // With u = 0, v^u is 1 and the key would no longer depend on v.
  if (u_.IsZero()) return Fail("u == 0, which is a bad thing");
  return {};
}

// Both branches give g^(b * (a + u * x)). Continuing with N = 23, x = 4, a = 3, A = 10 and, say, u
// = 3: the server has 10 * 4^3 % 23 = 19 and 19^6 % 23 = 2; the client has 20 - 3 * 4 = 8 and 8^(3
// + 12) % 23 = 2. The client's difference can be negative before it is reduced.
BigInt SRP::premasterSecret() const {
  const BigInt& n = group_.N;
  if (isServer_) return (publicA_ * v_.ModExp(u_, n) % n).ModExp(ephemeralPrivate_, n);
  const BigInt base = (publicB_ - k_ * group_.Generator.ModExp(x_, n)) % n;
  return base.ModExp(ephemeralPrivate_ + u_ * x_, n);
}

Result<SecretBytes> SRP::Key() {
  if (!key_.empty()) return key_;
  if (badState_) return Fail("we've got bad data");
  QX_TRY(checkModulus(group_));
  // Called before the other side's value is set, this fails without spoiling the session, so Key
  // can be tried again.
  if (u_.IsZero()) QX_TRY(calculateU(), "failed to calculate u");
  if (ephemeralPrivate_.IsZero()) return Fail("cannot make Key with my ephemeral secret");
  if ((isServer_ ? v_ : x_).IsZero()) return Fail("not enough is known to create Key");
  premasterKey_ = premasterSecret();
  key_ = SecretBytes::Take(SHA256(SecretBytes::Take(premasterKey_.Hex())));
  return key_;
}

Result<std::string> SRP::M(std::string_view salt, std::string_view username) {
  if (!m_.empty()) return m_;
  if (key_.empty()) return Fail("don't try to prove anything before you have the key");
  std::string groupMix = SHA256(group_.N.Bytes());
  const std::string generatorDigest = SHA256(group_.Generator.Bytes());
  // Both digests come from SHA256 and have the same length, so one index serves both.
  for (size_t i = 0; i < groupMix.size(); ++i) groupMix[i] ^= generatorDigest[i];
  m_ = SHA256(SecretBytes::Take(fmt::format("{}{}{}{}{}{}", SHA256(groupMix), SHA256(username), salt, publicA_.Bytes(),
                                            publicB_.Bytes(), key_.View())));
  return m_;
}

bool SRP::GoodServerProof(std::string_view salt, std::string_view username, std::string_view proof) {
  const Result<std::string> expected = M(salt, username);
  // Each call overwrites the flag: a wrong proof after a right one bars ClientProof again, even if
  // that proof is already built.
  isServerProved_ = expected && crypto::ConstantTimeEqual(*expected, proof);
  return isServerProved_;
}

Result<std::string> SRP::ClientProof() {
  // Tested ahead of the stored proof, so that a withdrawn flag also holds that back. The server is
  // exempt, as it needs the value to compare with the client's.
  if (!isServer_ && !isServerProved_) return Fail("don't construct client proof until server is proved");
  if (!clientProof_.empty()) return clientProof_;
  if (publicA_.IsZero() || m_.empty() || key_.empty())
    return Fail("not enough pieces in place to construct client proof");
  clientProof_ = SHA256(SecretBytes::Take(fmt::format("{}{}{}", publicA_.Bytes(), m_, key_.View())));
  return clientProof_;
}

// Key and M must have run before; without them there is nothing to compare with, and the answer is
// false as for a wrong proof.
bool SRP::GoodClientProof(std::string_view proof) {
  const Result<std::string> expected = ClientProof();
  return expected && crypto::ConstantTimeEqual(*expected, proof);
}

// Fixes the snapshot's order for both directions: self is a const session with a writer, or an
// empty one with a reader. Adding a field makes earlier snapshots fail, and swapping two of the
// same type makes them load wrongly.
void SRP::visitState(auto& self, auto& visit) {
  visit(self.group_, self.ephemeralPrivate_, self.publicA_, self.publicB_, self.x_, self.v_, self.u_, self.k_,
        self.premasterKey_, self.key_, self.isServer_, self.badState_, self.isServerProved_, self.m_,
        self.clientProof_);
}

SecretBytes SRP::MarshalBinary() const {
  SnapshotWriter writer;
  visitState(*this, writer);
  return SecretBytes::Take(writer.Finish());
}

Result<SRP> SRP::UnmarshalBinary(std::string_view snapshot) {
  SRP session;
  SnapshotReader reader(snapshot);
  visitState(session, reader);
  QX_TRY(reader.Finish());
  return session;
}

}  // namespace qx::srp
