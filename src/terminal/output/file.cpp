#include "terminal/output/file.h"

#include "records/decryptedvaultitem/field.h"

namespace qx::output {

Status File::LoadContent(const Loader& load) {
  Content = QX_TRY(load(Attributes));
  return {};
}

std::string File::HumanReadableForItem() const { return fmt::format("{} ({} bytes)", Name, Size); }

File FileFromDocumentAttribute(decryptedvaultitem::DocumentAttributes attributes, std::string_view vaultID,
                               std::string_view itemID, std::optional<ItemSection> section) {
  File file = {
      .ID = attributes.DocumentID,
      .Name = attributes.FileName,
      .Size = attributes.UnencryptedSize,
      .ContentPath = fmt::format("/v1/vaults/{}/items/{}/files/{}/content", vaultID, itemID, attributes.DocumentID),
      .Section = std::move(section),
  };
  file.Attributes = std::move(attributes);
  return file;
}

File FileFromItemField(const decryptedvaultitem::ItemField& field, std::string_view vaultID, std::string_view itemID) {
  return FileFromDocumentAttribute(field.GetFile().value_or(decryptedvaultitem::DocumentAttributes()), vaultID, itemID,
                                   SectionFromCoreField(field));
}

}  // namespace qx::output
