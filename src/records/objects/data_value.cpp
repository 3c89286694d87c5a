/*
 * Reads, writes and hands out the kinds of small secret kept for an object. DataValueForType picks
 * the class from the stored type name, and that object's ReadJSON then fills it. The two kinds
 * that hold a key read through StoredValue, which accepts either key name, and each writes back
 * under one name only.
 */
#include "records/objects/data_value.h"

#include <algorithm>

#include "base/list/list.h"

namespace qx::objects {
namespace {

// The keys of every form in which values have been stored.
struct StoredValue {
  std::optional<jwk::ECDSAKey> SigningKey;
  std::optional<jwk::ECDSAKey> SPriKey;
  std::string Token;

  static void Describe(auto& self, auto& field) {
    field("signingKey", self.SigningKey);
    field("sPriKey", self.SPriKey);
    field("token", self.Token);
  }
};

}  // namespace

// There is no content to protect, so no accessor gets a real copy.
bool DataValueEmpty::EncryptForAccessor(bool /*manages*/, const std::vector<std::string>& /*acl*/) const {
  return false;
}

// Still consumes an object, so that the reader moves past the value, and passes on a failure to
// read it.
Status DataValueEmpty::ReadJSON(json::Reader& reader) {
  json::Object ignored;
  return json::Read(reader, ignored);
}

void DataValueEmpty::WriteJSON(json::Writer& writer) const { json::Write(writer, json::Object{}); }

// Either condition is enough: a manager needs no entry in the list.
bool DataValueServiceAccountUserManaged::EncryptForAccessor(bool manages, const std::vector<std::string>& acl) const {
  return manages || list::Contains(acl, kServiceAccountCreate);
}

bool DataValueConnectCreateToken::EncryptForAccessor(bool manages, const std::vector<std::string>& acl) const {
  return manages || list::Contains(acl, kTokenCreate);
}

Status DataValueConnectCreateToken::ReadJSON(json::Reader& reader) {
  StoredValue stored;
  QX_TRY(json::Read(reader, stored));
  // Only a key stored as "signingKey" loses this operation: "sign", "verify" becomes "sign". One
  // stored as "sPriKey" keeps its list.
  if (stored.SigningKey) std::erase(stored.SigningKey->KeyOps, "verify");
  // "signingKey" wins if both are present. With neither, SPriKey ends empty.
  SPriKey = std::move(stored.SigningKey ? stored.SigningKey : stored.SPriKey);
  Token = std::move(stored.Token);
  return {};
}

void DataValueConnectCreateToken::WriteJSON(json::Writer& writer) const {
  writer.BeginObject();
  writer.Key("sPriKey");
  json::Write(writer, SPriKey);
  writer.Key("token");
  writer.String(Token);
  writer.EndObject();
}

// The access list is ignored, so only a manager gets a real copy.
bool DataValueDataStreamingSigningKey::EncryptForAccessor(bool manages, const std::vector<std::string>& /*acl*/) const {
  return manages;
}

Status DataValueDataStreamingSigningKey::ReadJSON(json::Reader& reader) {
  StoredValue stored;
  QX_TRY(json::Read(reader, stored));
  // The reverse preference of the connect token: "sPriKey" wins here, and the key's operations
  // stay as read.
  SigningKey = std::move(stored.SPriKey ? stored.SPriKey : stored.SigningKey);
  return {};
}

void DataValueDataStreamingSigningKey::WriteJSON(json::Writer& writer) const {
  writer.BeginObject();
  writer.Key("signingKey");
  json::Write(writer, SigningKey);
  writer.EndObject();
}

Result<std::unique_ptr<DataValue>> DataValueForType(std::string_view dataType) {
  if (dataType.empty()) return std::make_unique<DataValueEmpty>();
  // "full" is a second name for this kind; the object's DataType() still gives kDataType.
  if (dataType == DataValueConnectCreateToken::kDataType || dataType == "full") {
    return std::make_unique<DataValueConnectCreateToken>();
  }
  if (dataType == DataValueDataStreamingSigningKey::kDataType) {
    return std::make_unique<DataValueDataStreamingSigningKey>();
  }
  if (dataType == DataValueServiceAccountUserManaged::kDataType) {
    return std::make_unique<DataValueServiceAccountUserManaged>();
  }
  return Fail("unknown data type");
}

}  // namespace qx::objects
