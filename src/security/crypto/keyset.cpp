/*
 * Opens stored keysets with their parent's key and encrypts open ones for storage. In version 1
 * the parent opens a symmetric key, which in turn opens the RSA key and, if there is one, the
 * signing key. In version 2 the parent opens a single KeyData that holds both private keys. Each
 * EncryptSelf builds the layout that the matching decrypt method reads, so the two must change
 * together.
 */
#include "security/crypto/keyset.h"

#include <algorithm>

#include "base/list/list.h"
#include "security/crypto/secret_record.h"

namespace qx::crypto {
namespace {

// What a stored keyset of version 2 encrypts.
struct KeyData {
  std::optional<jwk::RSAPrivateKey> EPriKey;
  std::optional<jwk::ECDSAKey> SPriKey;

  static void Describe(auto& self, auto& field) {
    field("ePriKey", self.EPriKey);
    field("sPriKey", self.SPriKey);
  }

  // Tests each half because either may be absent. A new secret member needs a line here too, or
  // wiping a KeyData would leave it in memory.
  friend void Wipe(KeyData& data) {
    if (data.EPriKey) crypto::Wipe(*data.EPriKey);
    if (data.SPriKey) crypto::Wipe(*data.SPriKey);
  }
};

Result<KeysetV2> loadV2(const EncryptedKeysetV2& record, const KeyData& data) {
  if (!data.EPriKey) return Fail("encrypted keyset has no ePriKey");
  if (!data.SPriKey) return Fail("encrypted keyset has no sPriKey");
  KeysetV2 keyset;
  keyset.UUID = record.UUID;
  keyset.SN = record.SN;
  keyset.EncryptionKeyPair = QX_TRY(RSAPrivateKeyFromJWK(*data.EPriKey));
  // Ties the decrypted key to the record's plain UUID: a record labelled "a" whose key says "b" is
  // refused. The signing key gets the same test below.
  if (keyset.EncryptionKeyPair.KID != record.UUID) return Fail("ePriKey.KID does not match encrypted keyset UUID");
  keyset.SigningKeyPair = QX_TRY(ECDSAFromJWK(*data.SPriKey));
  if (keyset.SigningKeyPair.KID != record.UUID) return Fail("sPriKey.KID does not match encrypted keyset UUID");
  return keyset;
}

}  // namespace

Result<JweB> Keyset::EncryptV1(std::string_view plaintext) const { return EncryptionKeyPair.EncryptV1(plaintext); }
Result<Jwe> Keyset::EncryptV2(std::string_view plaintext) const { return EncryptionKeyPair.EncryptV2(plaintext); }
Result<std::string> Keyset::DecryptV1(const JweB& message) const { return EncryptionKeyPair.DecryptV1(message); }
Result<std::string> Keyset::DecryptV2(const Jwe& message) const { return EncryptionKeyPair.DecryptV2(message); }

Result<const KeysetV2*> KeysetV1::AsV2() const { return Fail("called AsV2 on a KeysetV1"); }

Result<KeysetV2> KeysetV1::ToV2() const {
  // The signing key is optional in version 1 but required in version 2. The symmetric key has no
  // counterpart there and is not carried over.
  if (!SigningKeyPair) return Fail("missing signing key pair");
  KeysetV2 keyset;
  keyset.UUID = UUID;
  keyset.SN = SN;
  keyset.EncryptionKeyPair = EncryptionKeyPair;
  keyset.SigningKeyPair = *SigningKeyPair;
  return keyset;
}

Result<std::string> KeysetV1::DecryptV1(const JweB& message) const {
  // Enc decides which key applies: "A128GCM" goes to the symmetric key, an RSA-OAEP value to the
  // RSA key. Any other value fails before a key is used.
  if (message.Enc == "A128GCM" || message.Enc == kA256GCM) return SymKey.DecryptV1(message);
  if (message.Enc == kRSAOAEP || message.Enc == kRSAOAEP256) return EncryptionKeyPair.DecryptV1(message);
  return Fail("cannot decrypt message with alg {}", message.Enc);
}

Result<EncryptedKeysetV1> KeysetV1::EncryptSelf(const EncryptorV1& parent) const {
  EncryptedKeysetV1 record{.UUID = UUID, .SN = 1, .PubKey = EncryptionKeyPair.PubKey().JWK()};
  record.EncPriKey = QX_TRY(SymKey.EncryptV1(EncodeSecretRecord(EncryptionKeyPair.JWK())));
  record.EncSymKey = QX_TRY(EncryptSymmetricKey(SymKey, parent));
  // Taken from the message just made, so the stored parent id agrees with the key that encrypted
  // it.
  record.EncryptedBy = record.EncSymKey->KID;
  if (SigningKeyPair) {
    // A copy, since other threads may be reading this keyset.
    ECDSAPrivateKey::Encrypted signing = QX_TRY(ECDSAPrivateKey(*SigningKeyPair).EncryptWithSymKey(SymKey));
    record.SPubKey = std::move(signing.PubKey);
    record.EncSPriKey = std::move(signing.EncPriKey);
  }
  return record;
}

Result<KeysetV1> EncryptedKeysetV1::DecryptV1(const DecryptorV1& parent) const {
  if (!EncSymKey) return ErrMissingMessage;
  KeysetV1 keyset;
  keyset.SymKey = QX_TRY(DecryptSymmetricKey(*EncSymKey, parent));
  // The id comes from the decrypted symmetric key, not from the record's own UUID field.
  keyset.UUID = keyset.SymKey.KID;
  if (!EncPriKey) return ErrMissingMessage;
  keyset.EncryptionKeyPair =
      QX_TRY(LoadSecretRecord<jwk::RSAPrivateKey>(keyset.SymKey.DecryptV1(*EncPriKey), RSAPrivateKeyFromJWK));
  // Without this message SigningKeyPair stays empty, and ToV2 will fail on the keyset.
  if (EncSPriKey) {
    keyset.SigningKeyPair = QX_TRY(LoadSecretRecord<jwk::ECDSAKey>(keyset.SymKey.DecryptV1(*EncSPriKey), ECDSAFromJWK));
  }
  return keyset;
}

Result<const KeysetV1*> KeysetV2::AsV1() const { return Fail("called AsV1 on a KeysetV2"); }

Result<EncryptedKeysetV2> KeysetV2::EncryptSelf(const EncryptorV2& parent) const {
  // The qualified call on SigningKeyPair gives the public record. A plain JWK() would pick the
  // private key's version, which includes D and belongs only inside EncKeyData below.
  EncryptedKeysetV2 record{
      .UUID = UUID,
      .SN = SN,
      .EPubKey = EncryptionKeyPair.PubKey().JWK(),
      .SPubKey = SigningKeyPair.ECDSAPublicKey::JWK(),
  };
  QX_TRY(record.SPubKey->Validate());
  record.EncKeyData =
      QX_TRY(parent.EncryptV2(EncodeSecretRecord(KeyData{EncryptionKeyPair.JWK(), SigningKeyPair.JWK()})));
  return record;
}

Result<KeysetV2> EncryptedKeysetV2::DecryptV2(const DecryptorV2& parent) const {
  if (!EncKeyData) return ErrMissingMessage;
  // loadV2 needs the stored record as well as the decrypted data, for the UUID it compares and the
  // SN it copies.
  return LoadSecretRecord<KeyData>(parent.DecryptV2(*EncKeyData),
                                   [&](const KeyData& data) { return loadV2(*this, data); });
}

std::shared_ptr<const Keyset> KeysetWithKID(const Keysets& keysets, std::string_view kid) {
  const auto matches = [&](const auto& keyset) { return keyset && keyset->KeyID() == kid; };
  // Null entries are skipped. With ids a, b and b, asking for a finds it, while b counts two
  // matches and gives null.
  return std::ranges::count_if(keysets, matches) == 1 ? *std::ranges::find_if(keysets, matches) : nullptr;
}

std::optional<KeysetV1> KeysetWithKID(const KeysetsV1& keysets, std::string_view kid) {
  const auto* found = list::Find(keysets, kid, &KeysetV1::UUID);
  if (found == nullptr) return std::nullopt;
  // Returns a copy, private keys included, which stays valid after the list is gone.
  return *found;
}

}  // namespace qx::crypto
