/*
 * Reads and writes stored keysets as JSON and encrypts data to their public keys. EncryptedKeyset
 * holds a shared, read-only record of one version or none, and forwards each operation to
 * whichever is set. ReadJSON picks the version from the members present, and the record keeps the
 * text it came from. Decrypt passes the parent key to the record and returns the opened keyset
 * through its common base type.
 */
#include "security/crypto/encrypted_keyset.h"

#include "security/crypto/keyset.h"
#include "security/crypto/muk.h"

namespace qx::crypto {
namespace {

constexpr Sentinel ErrMissingEncryptor{"missing keyset encryptor"};

// The key is optional in the record, so its absence shows up when something is encrypted, not when
// the record is read. It is converted from its JWK on each call.
Result<RSAPublicKey> publicKeyOf(const std::optional<jwk::RSAPublicKey>& record) {
  if (!record) return Fail("failed to RSAPublicKeyFromJWK: missing public key");
  return QX_TRY(RSAPublicKeyFromJWK(*record), "failed to RSAPublicKeyFromJWK");
}

Result<JweB> encryptV1(const std::optional<jwk::RSAPublicKey>& record, std::string_view plaintext) {
  const RSAPublicKey key = QX_TRY(publicKeyOf(record));
  return QX_TRY(key.EncryptV1(plaintext), "failed to EncryptV1 data key");
}

Result<Jwe> encryptV2(const std::optional<jwk::RSAPublicKey>& record, std::string_view plaintext) {
  const RSAPublicKey key = QX_TRY(publicKeyOf(record));
  return QX_TRY(key.EncryptV2(plaintext), "failed to EncryptV2 data key");
}

template <class Record>
Status readKeepingBytes(json::Reader& reader, Record& record) {
  // Takes the whole value from the outer reader, then parses the fields from the stored copy.
  // RawBytes must stay out of Describe, or reading the fields could overwrite the text being
  // parsed.
  record.RawBytes = QX_TRY(reader.ReadRaw());
  json::Reader fields(record.RawBytes);
  return json::ReadFields(fields, record);
}

}  // namespace

Result<JweB> EncryptedKeysetV1::EncryptV1(std::string_view plaintext) const { return encryptV1(PubKey, plaintext); }
Result<Jwe> EncryptedKeysetV1::EncryptV2(std::string_view plaintext) const { return encryptV2(PubKey, plaintext); }

std::optional<MUKParams> EncryptedKeysetV1::MUKParams() const {
  return EncSymKey ? EncSymKey->GetMUKParams() : std::nullopt;
}

Result<MUK> EncryptedKeysetV1::ComputeMUK(std::string_view email, std::string_view password,
                                          const SecretKey& secretKey) const {
  // Empty both when EncSymKey is absent and when that message carries no parameters, so the error
  // below covers either case.
  const auto params = MUKParams();
  if (!params) return Fail("the keyset has no parameters from which to derive the master unlock key");
  return ComputeExistingMUK(email, password, secretKey, *params);
}

Status EncryptedKeysetV1::ReadJSON(json::Reader& reader) { return readKeepingBytes(reader, *this); }
void EncryptedKeysetV1::WriteJSON(json::Writer& writer) const { json::WriteFields(writer, *this); }

Result<std::string> EncryptedKeysetV2::GetEncryptedBy() const {
  // Version 2 has no encryptedBy member; the parent's id is the KID in the header of EncKeyData.
  // Treating an absent message as a failed header lets one branch report both.
  const Result<JweHeader> header = EncKeyData ? EncKeyData->GetHeader() : Result<JweHeader>(ErrMissingMessage);
  if (!header) return Fail("failed to GetHeader of EncKeyData: {}", header.error());
  return header->KID;
}

Result<JweB> EncryptedKeysetV2::EncryptV1(std::string_view plaintext) const { return encryptV1(EPubKey, plaintext); }
Result<Jwe> EncryptedKeysetV2::EncryptV2(std::string_view plaintext) const { return encryptV2(EPubKey, plaintext); }
Status EncryptedKeysetV2::ReadJSON(json::Reader& reader) { return readKeepingBytes(reader, *this); }
void EncryptedKeysetV2::WriteJSON(json::Writer& writer) const { json::WriteFields(writer, *this); }

EncryptedKeyset::EncryptedKeyset(EncryptedKeysetV1 record)
    : v1_(std::make_shared<EncryptedKeysetV1>(std::move(record))) {}
EncryptedKeyset::EncryptedKeyset(EncryptedKeysetV2 record)
    : v2_(std::make_shared<EncryptedKeysetV2>(std::move(record))) {}

Result<const EncryptedKeysetV1*> EncryptedKeyset::AsV1() const {
  if (v1_) return v1_.get();
  if (v2_) return Fail("called AsV1 on an EncryptedKeysetV2");
  return ErrMissingKeyset;
}

Result<const EncryptedKeysetV2*> EncryptedKeyset::AsV2() const {
  if (v1_) return Fail("called AsV2 on an EncryptedKeysetV1");
  if (v2_) return v2_.get();
  return ErrMissingKeyset;
}

std::string EncryptedKeyset::GetUUID() const {
  if (v1_) return v1_->UUID;
  if (v2_) return v2_->UUID;
  return {};
}

Result<std::string> EncryptedKeyset::GetEncryptedBy() const {
  if (v1_) return v1_->EncryptedBy;
  if (v2_) return v2_->GetEncryptedBy();
  return ErrMissingKeyset;
}

// The view points into the shared record, so it must not outlive the last copy of this object. It
// is empty for a record built in memory, such as one from EncryptSelf.
std::string_view EncryptedKeyset::RawBytes() const {
  if (v1_) return v1_->RawBytes;
  if (v2_) return v2_->RawBytes;
  return {};
}

Result<std::shared_ptr<Keyset>> EncryptedKeyset::Decrypt(const Decryptor& parent) const {
  if (v1_) return std::make_shared<KeysetV1>(QX_TRY(v1_->DecryptV1(parent)));
  if (v2_) return std::make_shared<KeysetV2>(QX_TRY(v2_->DecryptV2(parent)));
  return ErrMissingKeyset;
}

Result<JweB> EncryptedKeyset::EncryptV1(std::string_view plaintext) const {
  if (v1_) return v1_->EncryptV1(plaintext);
  if (v2_) return v2_->EncryptV1(plaintext);
  return ErrMissingEncryptor;
}

Result<Jwe> EncryptedKeyset::EncryptV2(std::string_view plaintext) const {
  if (v1_) return v1_->EncryptV2(plaintext);
  if (v2_) return v2_->EncryptV2(plaintext);
  return ErrMissingEncryptor;
}

// Clears the old value first and assigns the new one after a complete read, so null and a failure
// both leave this empty.
Status EncryptedKeyset::ReadJSON(json::Reader& reader) {
  *this = {};
  if (reader.SkipNull()) return {};
  // Looking for the member advances this copy, while reader stays at the start of the value for
  // the record to read.
  json::Reader lookahead = reader;
  constexpr std::string_view kFailure = "failed to Unmarshal EncryptedKeysetWrapper data as";
  // Version 1 writes encSymKey even when it is absent, and version 2 has no such member, so a
  // written record is read back as the same version. An object without it is taken for version 2.
  if (QX_TRY(json::HasMember(lookahead, "encSymKey"))) {
    EncryptedKeysetV1 record;
    QX_TRY(record.ReadJSON(reader), "{} EncryptedKeysetV1", kFailure);
    *this = std::move(record);
  } else {
    EncryptedKeysetV2 record;
    QX_TRY(record.ReadJSON(reader), "{} EncryptedKeysetV2", kFailure);
    *this = std::move(record);
  }
  return {};
}

void EncryptedKeyset::WriteJSON(json::Writer& writer) const {
  if (v1_) return v1_->WriteJSON(writer);
  if (v2_) return v2_->WriteJSON(writer);
  // Mirrors ReadJSON, which turns null back into an empty keyset.
  writer.Null();
}

}  // namespace qx::crypto
