/*
 * Holds one value as separate encrypted copies, each tied to one accessor, and maps the copies and
 * the messages around them to JSON. EncryptObjectData turns a value and a list of access records
 * into such copies, and Decrypt goes the other way with the reader's keysets. Two generations live
 * side by side: the current value is encrypted straight to a keyset, while the older one puts a
 * key of its own in between. ObjectDataTransition can carry either, so its readers should go
 * through the methods of its value and not assume a form.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json/record.h"
#include "base/result/result.h"
#include "base/time/time.h"
#include "records/objects/data_value.h"
#include "security/crypto/keyset.h"

namespace qx::model {

// A value encrypted straight to an accessor's keyset.
struct EncryptedObjectDataValue {
  std::string DataType;  // empty in the copy of an accessor that may not read the value
  // Without it there is nothing to open, so give the target of Decrypt a known value first;
  // otherwise an unreadable copy can't be told from a real value.
  std::optional<crypto::Jwe> EncData;

  // Takes no keysets, so the answer comes from the value's own members and is there before
  // anything is decrypted. It can fail, and callers have to handle that.
  Result<std::string> GetEncryptedBy() const;

  // Leaves the target alone when the copy holds nothing.
  Status Decrypt(const crypto::Keysets& keysets, objects::DataValue& target) const;

  // Because self is a deduced reference, the same list of keys works on const and mutable records,
  // and a member left out here is missing from the JSON both ways.
  static void Describe(auto& self, auto& field) {
    field("dataType", self.DataType);
    field("encData", self.EncData);
  }
};

// One accessor's copy of a value.
struct ObjectData {
  std::string ObjectType;
  std::string ObjectUUID;
  std::optional<EncryptedObjectDataValue> Data;
  std::vector<std::string> ACL;
  std::string EncryptedBy;

  static void Describe(auto& self, auto& field) {
    field("objectType", self.ObjectType);
    field("objectUuid", self.ObjectUUID);
    field("data", self.Data);
    // An empty list keeps its key and becomes null, whereas an empty EncryptedBy below drops its
    // key altogether.
    field("acl", self.ACL, json::kNullIfEmpty);
    field("encryptedBy", self.EncryptedBy, json::kOmitEmpty);
  }
};

// One accessor's entry for an object type: who it is, its public key and its encrypted keyset.
// EncryptObjectData takes a list of these, and an accessor that may not read the value still gets
// a copy, so that result i belongs to accessor i.
struct ObjectDataAccess {
  std::string State;
  std::string ObjectType;
  std::string AccessorUUID;
  std::string AccessorType;
  std::string KID;
  std::optional<jwk::RSAPublicKey> PubKey;
  std::optional<crypto::EncryptedKeysetV2> EncKeyset;
  time::Time CreatedAt;
  time::Time UpdatedAt;
  std::vector<std::string> ACL;

  static void Describe(auto& self, auto& field) {
    field("state", self.State);
    field("objectType", self.ObjectType);
    field("accessorUuid", self.AccessorUUID);
    field("accessorType", self.AccessorType);
    field("kid", self.KID);
    field("pubKey", self.PubKey);
    field("encKeyset", self.EncKeyset);
    field("createdAt", self.CreatedAt);
    field("updatedAt", self.UpdatedAt);
    field("acl", self.ACL);
  }
};

// One copy for each accessor, in their order.
Result<std::vector<ObjectData>> EncryptObjectData(std::string_view objectType, std::string_view objectUUID,
                                                  const objects::DataValue& value,
                                                  const std::vector<ObjectDataAccess>& accessors,
                                                  const std::vector<std::string>& acl);

// The older form: a value under a key of its own, which is encrypted to the accessor's keyset.
struct EncryptedObjectDataValueDeprecated {
  std::string DataType;
  // Has to be opened first, with the accessor's keyset, because it gives the key that opens
  // EncData. Either part alone is of no use.
  std::optional<crypto::JweB> EncKey;
  std::optional<crypto::JweB> EncData;

  Status Decrypt(const crypto::Keysets& keysets, objects::DataValue& target) const;

  static void Describe(auto& self, auto& field) {
    field("dataType", self.DataType);
    field("encKey", self.EncKey);
    field("encData", self.EncData);
  }
};

// A value in either form. The key "encKey", even when null, marks the older one.
struct EncryptedObjectDataValueTransition {
  // A default-constructed variant holds its first alternative, so a fresh object is in the current
  // form. Swapping the alternatives would change that.
  std::variant<EncryptedObjectDataValue, EncryptedObjectDataValueDeprecated> Value;

  const std::string& DataType() const;
  Status Decrypt(const crypto::Keysets& keysets, objects::DataValue& target) const;

  // Written by hand in place of a Describe, since the form depends on which keys are present: an
  // object with "encKey": null and "encData" is read as the older form, and the same object
  // without "encKey" as the current one.
  Status ReadJSON(json::Reader& reader);
  void WriteJSON(json::Writer& writer) const;
};

// Has the same keys as ObjectData, but its value may be in either form, and "acl" and
// "encryptedBy" are described without options for the empty case.
struct ObjectDataTransition {
  std::string ObjectType;
  std::string ObjectUUID;
  std::optional<EncryptedObjectDataValueTransition> Data;
  std::string EncryptedBy;
  std::vector<std::string> ACL;

  static void Describe(auto& self, auto& field) {
    field("objectType", self.ObjectType);
    field("objectUuid", self.ObjectUUID);
    field("data", self.Data);
    field("encryptedBy", self.EncryptedBy);
    field("acl", self.ACL);
  }
};

// Unlike ObjectDataAccess, it holds its keyset by value, in another type, and also records
// EncryptedBy. The two don't convert into each other, so each generation needs its own encrypting
// function.
struct ObjectDataAccessDeprecated {
  std::string State;
  std::string ObjectType;
  std::string AccessorUUID;
  std::string AccessorType;
  std::string KID;
  std::optional<jwk::RSAPublicKey> PubKey;
  crypto::EncryptedKeyset EncKeyset;
  std::string EncryptedBy;
  time::Time CreatedAt;
  time::Time UpdatedAt;
  std::vector<std::string> ACL;

  static void Describe(auto& self, auto& field) {
    field("state", self.State);
    field("objectType", self.ObjectType);
    field("accessorUuid", self.AccessorUUID);
    field("accessorType", self.AccessorType);
    field("kid", self.KID);
    field("pubKey", self.PubKey);
    field("encKeyset", self.EncKeyset);
    field("encryptedBy", self.EncryptedBy);
    field("createdAt", self.CreatedAt);
    field("updatedAt", self.UpdatedAt);
    field("acl", self.ACL);
  }
};

// Takes the older access records and returns the transition type, whose value can hold the older
// form as well as the current one.
Result<std::vector<ObjectDataTransition>> EncryptObjectDataDeprecated(
    std::string_view objectType, std::string_view objectUUID, const objects::DataValue& value,
    const std::vector<ObjectDataAccessDeprecated>& accessors, const std::vector<std::string>& acl);

// An accessor with a new keyset of its own, encrypted to the public key. The scope ends its access list.
Result<ObjectDataAccessDeprecated> NewObjectDataAccessDeprecated(std::string_view objectType,
                                                                 std::string_view accessorType,
                                                                 std::string_view accessorUUID, std::string_view scope,
                                                                 const crypto::RSAPublicKey* pubKey,
                                                                 std::vector<std::string> acl);

// AddObjectDataRequestDeprecated is an alias of this and not a type of its own, so a field added
// here turns up in both requests.
struct CreateObjectDataRequestDeprecated {
  std::string ObjectUUID;
  std::vector<ObjectDataTransition> Data;

  static void Describe(auto& self, auto& field) {
    field("objectUuid", self.ObjectUUID, json::kOmitEmpty);
    field("data", self.Data, json::kOmitEmpty);
  }
};

using AddObjectDataRequestDeprecated = CreateObjectDataRequestDeprecated;

// Sends a new access record together with copies of the data, so that both arrive in one request.
struct CreateObjectDataAccessRequestDeprecated {
  ObjectDataAccessDeprecated Access;
  std::vector<ObjectDataTransition> Data;

  static void Describe(auto& self, auto& field) {
    field("access", self.Access);
    field("data", self.Data);
  }
};

// Accessors has the very type that EncryptObjectDataDeprecated takes, so the list can be passed on
// as it is.
struct ObjectDataPreflightResponseDeprecated {
  std::string ObjectType;
  std::vector<ObjectDataAccessDeprecated> Accessors;

  static void Describe(auto& self, auto& field) {
    field("objectType", self.ObjectType);
    field("accessors", self.Accessors);
  }
};

struct ObjectDataAccessorPreflightResponseDeprecated {
  std::string ObjectType;
  std::vector<std::string> RequiredGroups;
  crypto::EncryptedKeyset Keyset;
  std::vector<ObjectDataTransition> Data;
  // Left out of the JSON when there is no such access; check it before use.
  std::optional<ObjectDataAccessDeprecated> ExistingAccess;

  static void Describe(auto& self, auto& field) {
    field("objectType", self.ObjectType);
    field("requiredGroups", self.RequiredGroups);
    field("keyset", self.Keyset, json::kOmitEmpty);
    field("data", self.Data);
    field("existingAccess", self.ExistingAccess, json::kOmitEmpty);
  }
};

// There may be several keysets here, and Data can only be read with the one that its copy was
// encrypted to.
struct UserCombinedObjectDataAccessDeprecated {
  std::string ObjectType;
  std::string Scope;
  std::vector<crypto::EncryptedKeyset> Keysets;
  std::vector<ObjectDataTransition> Data;

  static void Describe(auto& self, auto& field) {
    field("objectType", self.ObjectType);
    field("scope", self.Scope);
    field("keysets", self.Keysets);
    field("data", self.Data);
  }
};

// The key stays in the JSON even when there is no combined access, as no option drops it.
struct UserCombinedObjectDataAccessResponseDeprecated {
  std::optional<UserCombinedObjectDataAccessDeprecated> CombinedAccess;

  static void Describe(auto& self, auto& field) { field("combinedAccess", self.CombinedAccess); }
};

}  // namespace qx::model
