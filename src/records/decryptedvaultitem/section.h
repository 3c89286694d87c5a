#pragma once

#include <optional>
#include <string>
#include <vector>

#include "records/decryptedvaultitem/field.h"
#include "records/decryptedvaultitem/stored_object.h"

namespace qx::decryptedvaultitem {

// A field as a section stores it.
struct VaultItemField {
  std::string K;                  // the kind, such as "concealed"
  std::string N;                  // the name, which identifies it
  json::Value V;                  // the value, or null; that of a file field is `json::ToValue(attributes)`
  std::string T;                  // the title
  std::optional<json::Object> A;  // the attributes
  StoredObject Raw;

  FieldType GetType() const { return TypeOfField(K, N); }
  // Only the kind changes: a one-time password also needs its name.
  void SetType(FieldType type);

  bool IsConcealed() const { return K == "concealed"; }
  // Unlike GetType, this insists on the capitals.
  bool IsTOTP() const { return IsConcealed() && N.starts_with("TOTP"); }

  // Without section and place, which only the details know.
  ItemField ToItemField() const;

  static void Describe(auto& self, auto& field) {
    field("k", self.K);
    field("n", self.N);
    field("v", self.V, json::kOmitEmpty);
    field("t", self.T);
    field("a", self.A, json::kOmitEmpty);
  }
  Status ReadJSON(json::Reader& reader);
  void WriteJSON(json::Writer& writer) const;
};

struct VaultItemSection {
  std::string Title;
  std::string Name;
  std::vector<VaultItemField> Fields;
  std::optional<json::Object> Attributes;
  StoredObject Raw;

  static void Describe(auto& self, auto& field) {
    field("title", self.Title);
    field("name", self.Name);
    // Left out, an emptied list would come back from the stored object with its secrets.
    field("fields", self.Fields, self.Fields.empty() && self.Raw.HoldsList("fields") ? 0u : json::kOmitEmpty);
    field("attributes", self.Attributes, json::kOmitEmpty);
  }
  Status ReadJSON(json::Reader& reader);
  void WriteJSON(json::Writer& writer) const;
};

}  // namespace qx::decryptedvaultitem
