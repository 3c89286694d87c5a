#include "records/decryptedvaultitem/section.h"

namespace qx::decryptedvaultitem {

void VaultItemField::SetType(FieldType type) { K = ToString(type == FieldType::kOTP ? FieldType::kConcealed : type); }

ItemField VaultItemField::ToItemField() const {
  return {
      .Name = N,
      .Title = T,
      .Type = GetType(),
      .Kind = K,
      .Value = V,
      .AdditionalAttributes = A ? json::Value(*A) : json::Value(),
  };
}

Status VaultItemField::ReadJSON(json::Reader& reader) {
  VaultItemField field;
  QX_TRY(StoredObject::Read(reader, field));
  // A file field always holds a well-formed descriptor, if only an empty one.
  if (field.GetType() == FieldType::kFile)
    field.V = json::ToValue(QX_TRY(json::FromValue<DocumentAttributes>(field.V)));
  *this = std::move(field);
  return {};
}

void VaultItemField::WriteJSON(json::Writer& writer) const { Raw.Write(writer, *this); }

Status VaultItemSection::ReadJSON(json::Reader& reader) { return StoredObject::Read(reader, *this); }
void VaultItemSection::WriteJSON(json::Writer& writer) const { Raw.Write(writer, *this); }

}  // namespace qx::decryptedvaultitem
