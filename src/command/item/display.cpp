/*
 * Turns a decrypted item into a printable record and adds what the item doesn't hold itself:
 * references, the last editor's name and the OpenSSH form of a private key. RecordOf generates the
 * references that IntroduceOpenSSHValue later extends, and PrintItem conceals values in its own
 * copy of the record.
 */
#include "command/item/display.h"

#include "base/list/list.h"
#include "core/errors/errors.h"
#include "records/decryptedvaultitem/ssh_key.h"
#include "secrets/refsyntax/reference.h"
#include "terminal/input/field_reference.h"
#include "terminal/output/item_conversion.h"
#include "terminal/qxio/printer.h"
#include "velmo/api/users.h"
#include "velmo/velmo.h"

namespace qx::command {
namespace {

// Empty when the service tells nothing about former users.
std::string formerUserName(velmo::API& api, const std::string& uuid) {
  // A failed request counts as an empty list, so the caller gets an empty name and no error.
  const auto users = api.Users().GetAllFiltered({.States = {"D", "X", "Z"}}).value_or({});
  const auto* found = list::Find(users, uuid, &model::PartialUser::UUID);
  if (found != nullptr) return found->Name + " (deleted or restricted user)";
  // If other former users are listed but not this one, the bare UUID stands in for the name.
  return users.empty() ? "" : uuid;
}

}  // namespace

output::Item RecordOf(const local::DecryptedVaultItem& item, const local::DecryptedVault& vault) {
  output::Item record = output::PrepareOutputItem(item, vault);
  refsyntax::GenerateReferences(record);
  return record;
}

Status NameLastEditor(velmo::API& api, output::Item& record) {
  if (record.LastEditedBy.empty()) return {};
  auto user = api.Users().GetByUUID(record.LastEditedBy);
  // Only a not-found answer leads to the search among former users; other failures go back to the
  // caller.
  record.LastEditedByName =
      errors::Is(user, errors::kNotFound) ? formerUserName(api, record.LastEditedBy) : QX_TRY(std::move(user)).Name;
  return {};
}

Status IntroduceOpenSSHValue(output::Item& record, bool reveal, std::string_view format) {
  const auto selected = QX_TRY(record.Select(input::FieldReference(std::string(decryptedvaultitem::kPrivateKeyField))));
  const std::string key = QX_TRY(sshgen::GetOpenSSHPrivateKey(selected.Value, record.ID));
  for (output::ItemField& field : record.Fields) {
    // ID and section both have to match, so a field with the same ID in another section stays
    // untouched.
    if (field.ID != selected.ID || field.Section != selected.Section) continue;
    if (format == qxio::kFormatHuman) field.Value = reveal ? "\n" + key : output::RevealHint(record.ID);
    if (format == qxio::kFormatJSON) {
      // A field reference R yields R?ssh-format=openssh, which is why references must exist by
      // now.
      field.SSHFormats["openssh"] =
          json::Object{{"value", key}, {"reference", field.Reference + "?ssh-format=openssh"}};
    }
  }
  return {};
}

Status PrintItem(const Dependencies& deps, output::Item record, bool reveal) {
  const qxio::Printer printer = deps.Printer();
  if (printer.Format == qxio::kFormatHuman && !reveal) record.HideConcealedFields();
  return printer.Print(record);
}

}  // namespace qx::command
