#include "command/item/template_edit.h"

#include "base/list/list.h"
#include "command/item/editing.h"
#include "records/model/codes.h"
#include "secrets/search/item.h"
#include "secrets/search/vault.h"
#include "terminal/input/field_reference.h"
#include "terminal/output/item_conversion.h"

namespace qx::command {
namespace {

using local::DecryptedVaultItem;

void dropFieldsOfUnlistedSections(output::Item& record) {
  std::erase_if(record.Fields, [&](const output::ItemField& field) {
    return field.Section && !list::Contains(record.Sections, field.Section->ID, &output::ItemSection::ID);
  });
}

// A field without a purpose that names a built-in one, such as the username, updates it as its purpose would. Kept as
// a field of its own, it would stand beside the built-in one under the same ID, and leave that one empty.
void takePurposeOf(output::ItemField& field, const decryptedvaultitem::ItemField& stored) {
  if (field.Purpose.empty() && stored.Designation != decryptedvaultitem::FieldDesignation::kNone) {
    field.Purpose = decryptedvaultitem::ToString(stored.Designation);
  }
}

Status populateMissingTemplateFieldIDs(output::Item& record, const DecryptedVaultItem& item) {
  const std::vector<decryptedvaultitem::ItemField> stored = item.Fields();
  for (output::ItemField& field : record.Fields) {
    if (!field.ID.empty()) {
      if (field.Section) continue;
      for (const decryptedvaultitem::ItemField& builtIn : stored) {
        if (builtIn.Name == field.ID && !builtIn.Section) takePurposeOf(field, builtIn);
      }
      continue;
    }
    if (field.Label.empty()) return Fail("a field to edit must have either an ID or a Label");
    const input::FieldReference reference(field.Section ? field.Section->Label : "", field.Label);
    if (const auto found = QX_TRY(item.Select(reference))) {
      field.ID = found->Name;
      takePurposeOf(field, *found);
    }
  }
  return {};
}

Status populateMissedTemplateValues(output::Item& record, const DecryptedVaultItem& item) {
  if (record.Title.empty()) record.Title = item.Overview.Title;
  if (record.Category.empty()) record.Category = output::TemplateUUIDToCategory(item.TemplateUUID);
  return populateMissingTemplateFieldIDs(record, item);
}

Status checkSame(std::string_view property, std::string_view given, std::string_view stored) {
  if (given.empty() || given == stored) return {};
  return Fail(
      "failed to edit due to identity inconsistencies: for {} {} found in the template was inconsistent with {} found "
      "in item to be edited",
      property, given, stored);
}

// A personal vault has one name in storage and another on display, and `item get` may have printed either.
Status checkVaultName(velmo::API& api, const output::ItemVault& given, const DecryptedVaultItem& item) {
  const Status same = checkSame("Vault Name", given.Name, item.VaultName);
  if (same || given.ID.empty()) return same;
  return QX_TRY(search::VaultFromQuery(api, given.ID)).Type == model::vault_type::kPersonal ? Status() : same;
}

Status checkIdentityMismatch(velmo::API& api, const output::Item& record, const DecryptedVaultItem& item) {
  QX_TRY(checkSame("UUID", record.ID, item.UUID));
  QX_TRY(checkSame("Vault UUID", record.Vault.ID, item.VaultUUID));
  QX_TRY(checkVaultName(api, record.Vault, item));
  QX_TRY(checkSame("Category", record.Category.Text, output::TemplateUUIDToCategory(item.TemplateUUID).Text));
  if (record.Category != output::kCustomCategory) return {};
  return checkSame("Category", record.CategoryID, item.TemplateUUID);
}

Result<DecryptedVaultItem> overwriteLocal(output::Item& record, const DecryptedVaultItem& existing) {
  DecryptedVaultItem item = QX_TRY(output::LocalFromItem(record, &existing));
  item.UUID = existing.UUID;
  item.VaultUUID = existing.VaultUUID;
  item.TemplateUUID = existing.TemplateUUID;
  item.ItemVersion = existing.ItemVersion;
  item.CreatedAt = existing.CreatedAt;
  return item;
}

}  // namespace

Result<DecryptedVaultItem> ItemToUpdateFromJSON(velmo::API& api, std::string_view itemQuery,
                                                std::string_view vaultQuery, output::Item record) {
  if (IsEmpty(record)) return Fail("invalid JSON provided");
  const auto existing = search::ItemFromQuery(api, itemQuery, vaultQuery.empty() ? VaultQueryOf(record) : vaultQuery);
  if (!existing) return Fail("could not find item to edit");

  dropFieldsOfUnlistedSections(record);
  QX_TRY(populateMissedTemplateValues(record, *existing));
  QX_TRY(checkIdentityMismatch(api, record, *existing));
  return overwriteLocal(record, *existing);
}

}  // namespace qx::command
