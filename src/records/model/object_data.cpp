#include "records/model/object_data.h"

#include "base/list/list.h"
#include "security/keygen/keygen.h"

namespace qx::model {
namespace {

using crypto::SecretBytes;
using objects::DataValue;

bool shouldSetObjectDataForAccessor(const DataValue& value, std::vector<std::string> acl,
                                    const std::vector<std::string>& accessorACL) {
  acl.insert(acl.end(), accessorACL.begin(), accessorACL.end());
  return value.EncryptForAccessor(list::Contains(accessorACL, objects::kScopeManage), acl);
}

SecretBytes plaintextOf(const auto& value) { return SecretBytes::Take(json::Encode(value)); }

Status readInto(std::string plaintext, DataValue& target) {
  QX_TRY(json::DecodeInto(SecretBytes::Take(std::move(plaintext)), target), "failed to Unmarshal data into target");
  return {};
}

Result<std::shared_ptr<const crypto::Keyset>> findKeyset(const crypto::Keysets& keysets, std::string_view kid) {
  auto keyset = crypto::KeysetWithKID(keysets, kid);
  if (!keyset) return Fail("no keyset found with KID {}", kid);
  return keyset;
}

bool isUserManagedMarker(std::string_view dataType) {
  return dataType == objects::DataValueServiceAccountUserManaged::kDataType;
}

Result<EncryptedObjectDataValue> copyFor(const ObjectDataAccess& accessor, const DataValue& value,
                                         const std::vector<std::string>& acl) {
  EncryptedObjectDataValue copy{.DataType = std::string(value.DataType())};
  if (isUserManagedMarker(copy.DataType)) return copy;
  if (!shouldSetObjectDataForAccessor(value, acl, accessor.ACL)) return EncryptedObjectDataValue{};
  if (!accessor.EncKeyset) return Fail("failed to EncryptV2 data: {}", crypto::ErrMissingKeyset);
  copy.EncData = QX_TRY(accessor.EncKeyset->EncryptV2(plaintextOf(value)), "failed to EncryptV2 data");
  return copy;
}

Result<EncryptedObjectDataValueDeprecated> copyFor(const ObjectDataAccessDeprecated& accessor, const DataValue& value,
                                                   const std::vector<std::string>& acl) {
  EncryptedObjectDataValueDeprecated copy;
  if (!shouldSetObjectDataForAccessor(value, acl, accessor.ACL)) return copy;
  const crypto::SymmetricKey dataKey = keygen::GenerateSymmetric();
  copy.DataType = value.DataType();
  copy.EncData = QX_TRY(dataKey.EncryptV1(plaintextOf(value)), "failed to EncryptV1 data");
  copy.EncKey = QX_TRY(accessor.EncKeyset.EncryptV1(plaintextOf(dataKey.JWK())), "failed to EncryptV1 data key");
  return copy;
}

template <class Form>
Status readAs(std::string_view text, EncryptedObjectDataValueTransition& target) {
  target.Value = QX_TRY(json::Decode<Form>(text));
  return {};
}

}  // namespace

Result<std::string> EncryptedObjectDataValue::GetEncryptedBy() const {
  if (!EncData) return Fail("failed to GetHeader of EncKeyData: {}", crypto::ErrMissingMessage);
  return QX_TRY(EncData->GetHeader(), "failed to GetHeader of EncKeyData").KID;
}

Status EncryptedObjectDataValue::Decrypt(const crypto::Keysets& keysets, DataValue& target) const {
  if (DataType.empty() || (isUserManagedMarker(DataType) && !EncData)) return {};
  const std::string kid = QX_TRY(GetEncryptedBy(), "failed to GetEncryptedBy for object data");
  const auto keyset = QX_TRY(findKeyset(keysets, kid));
  return readInto(QX_TRY(keyset->DecryptV2(*EncData), "failed to DecryptV2 data"), target);
}

Status EncryptedObjectDataValueDeprecated::Decrypt(const crypto::Keysets& keysets, DataValue& target) const {
  if (DataType.empty() || (isUserManagedMarker(DataType) && !EncData)) return {};
  if (!EncKey) return Fail("failed to DecryptV1 data key: {}", crypto::ErrMissingMessage);
  if (!EncData) return Fail("failed to DecryptV1 data: {}", crypto::ErrMissingMessage);

  const auto keyset = QX_TRY(findKeyset(keysets, EncKey->KID));
  const auto keyText = SecretBytes::Take(QX_TRY(keyset->DecryptV1(*EncKey), "failed to DecryptV1 data key"));
  const auto record = QX_TRY(json::Decode<jwk::SymmetricKey>(keyText), "failed to Unmarshal data key");
  const auto dataKey = QX_TRY(crypto::SymmetricKeyFromJWK(record), "failed to SymmetricKeyFromJWK data key");
  return readInto(QX_TRY(dataKey.DecryptV1(*EncData), "failed to DecryptV1 data"), target);
}

const std::string& EncryptedObjectDataValueTransition::DataType() const {
  return std::visit([](const auto& form) -> const std::string& { return form.DataType; }, Value);
}

Status EncryptedObjectDataValueTransition::Decrypt(const crypto::Keysets& keysets, DataValue& target) const {
  return std::visit([&](const auto& form) { return form.Decrypt(keysets, target); }, Value);
}

Status EncryptedObjectDataValueTransition::ReadJSON(json::Reader& reader) {
  const std::string_view text = QX_TRY(reader.ReadRaw());
  const bool older = QX_TRY(json::Decode<json::Object>(text)).contains("encKey");
  return older ? readAs<EncryptedObjectDataValueDeprecated>(text, *this)
               : readAs<EncryptedObjectDataValue>(text, *this);
}

void EncryptedObjectDataValueTransition::WriteJSON(json::Writer& writer) const {
  std::visit([&](const auto& form) { json::Write(writer, form); }, Value);
}

Result<std::vector<ObjectData>> EncryptObjectData(std::string_view objectType, std::string_view objectUUID,
                                                  const DataValue& value,
                                                  const std::vector<ObjectDataAccess>& accessors,
                                                  const std::vector<std::string>& acl) {
  std::vector<ObjectData> copies;
  for (const ObjectDataAccess& accessor : accessors) {
    auto copy = QX_TRY(copyFor(accessor, value, acl));
    copies.push_back({.ObjectType = std::string(objectType),
                      .ObjectUUID = std::string(objectUUID),
                      .Data = std::move(copy),
                      .ACL = acl,
                      .EncryptedBy = accessor.KID});
  }
  return copies;
}

Result<std::vector<ObjectDataTransition>> EncryptObjectDataDeprecated(
    std::string_view objectType, std::string_view objectUUID, const DataValue& value,
    const std::vector<ObjectDataAccessDeprecated>& accessors, const std::vector<std::string>& acl) {
  std::vector<ObjectDataTransition> copies;
  for (const ObjectDataAccessDeprecated& accessor : accessors) {
    auto copy = QX_TRY(copyFor(accessor, value, acl));
    copies.push_back({.ObjectType = std::string(objectType),
                      .ObjectUUID = std::string(objectUUID),
                      .Data = EncryptedObjectDataValueTransition{std::move(copy)},
                      .EncryptedBy = accessor.KID,
                      .ACL = acl});
  }
  return copies;
}

Result<ObjectDataAccessDeprecated> NewObjectDataAccessDeprecated(std::string_view objectType,
                                                                 std::string_view accessorType,
                                                                 std::string_view accessorUUID, std::string_view scope,
                                                                 const crypto::RSAPublicKey* pubKey,
                                                                 std::vector<std::string> acl) {
  if (pubKey == nullptr) return Fail("pubKey provided is nil");
  const auto keyset = QX_TRY(keygen::GenerateKeysetV1(), "failed to GenerateKeyset");
  const auto stored = QX_TRY(keyset.EncryptSelf(*pubKey), "failed to EncryptSelf");
  const time::Time now = time::Time::Now();
  acl.emplace_back(scope);
  return ObjectDataAccessDeprecated{
      .State = "A",
      .ObjectType = std::string(objectType),
      .AccessorUUID = std::string(accessorUUID),
      .AccessorType = std::string(accessorType),
      .KID = keyset.UUID,
      .PubKey = stored.PubKey,
      .EncKeyset = stored,
      .EncryptedBy = pubKey->KID,
      .CreatedAt = now,
      .UpdatedAt = now,
      .ACL = std::move(acl),
  };
}

}  // namespace qx::model
