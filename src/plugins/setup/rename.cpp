#include "plugins/setup/rename.h"

#include <algorithm>

#include "base/list/list.h"
#include "base/text/quote.h"
#include "base/text/unicode.h"
#include "plugins/runner/fields.h"
#include "plugins/setup/save_item.h"
#include "state/ask/line.h"
#include "terminal/input/field_assignment.h"
#include "terminal/qxio/prompts.h"
#include "terminal/qxio/table_writer.h"

namespace qx::setup {
namespace {

using decryptedvaultitem::FieldType;
using decryptedvaultitem::ItemField;
using local::DecryptedVaultItem;

Error editItYourself(const DecryptedVaultItem& item) {
  return Fail("To use {}, edit it in Torvane and re-run this command.", Quote(item.Overview.Title));
}

std::string formatItemFieldForPrompting(const ItemField& field) {
  return field.Section && !field.Section->Title.empty() ? field.Section->Title + "/" + field.Title : field.Title;
}

bool isCandidateFieldForRenaming(const ItemField& field) {
  return field.Designation == decryptedvaultitem::FieldDesignation::kNone && field.Section &&
         !formatItemFieldForPrompting(field).empty();
}

Status describeExpectedFields(const DecryptedVaultItem& item, const qxio::IO& io, const schema::CredentialType& type) {
  qxio::SafeWriter out = io.Stdout();
  QX_TRY(out.Print("qx: The {} item does not follow required item structure for credential type {}:\n",
                   Quote(fmt::format("{} ({})", item.Overview.Title, item.VaultName)), type.Name));
  qxio::TableWriter table(out, {.MinWidth = 1});
  for (const schema::CredentialField& field : type.Fields) {
    QX_TRY(table.Print("\t{}{}\t{}\n", text::ToLower(field.Name), field.Optional ? " (optional)" : "",
                       field.MarkdownDescription));
  }
  return table.Flush();
}

// The position among the offered fields; nothing when an optional field is skipped.
Result<std::optional<size_t>> promptForCustomField(const qxio::IO& io, const std::vector<ItemField>& offered,
                                                   const schema::CredentialField& wanted) {
  if (offered.empty() && !wanted.Optional) {
    return Fail(
        "The selected item does not have any fields that can be renamed to match the required credential "
        "schema. Please select another item.");
  }
  std::vector<std::string> options;
  if (wanted.Optional) options.push_back("Skip this optional field");
  for (const ItemField& field : offered) options.push_back(formatItemFieldForPrompting(field));

  const qxio::Interactive terminal = QX_TRY(io.HasInteractive());
  const std::string message =
      fmt::format("qx: Select the field to be renamed to {}:", Quote(text::ToLower(wanted.Name)));
  const size_t choice = QX_TRY(qxio::Choose(terminal, options, message));
  if (!wanted.Optional) return choice;
  return choice == 0 ? std::nullopt : std::optional(choice - 1);
}

bool holdsValue(const ItemField& field) {
  return !field.Value.IsNull() && (field.Value.IfString() == nullptr || !field.GetValueAsString().empty());
}

}  // namespace

Status FieldRenaming::Apply(DecryptedVaultItem& item) const {
  // Earlier renamings may have moved the field, so it is looked for again.
  const std::vector<ItemField> fields = item.Fields();
  const auto* field = list::FindIf(fields, [&](const ItemField& other) {
    return other.Name == from_.Name && other.Title == from_.Title && other.Section && from_.Section &&
           other.Section->Name == from_.Section->Name;
  });
  if (field == nullptr || (holdsValue(*field) && !decryptedvaultitem::ScalarText(field->Value))) {
    return editItYourself(item);
  }
  QX_TRY(item.RemoveField(*field));

  const input::FieldReference name(text::ToLower(to_.Name));
  const std::optional<ItemField> namesake = QX_TRY(item.Select(name));
  if (namesake && holdsValue(*namesake)) return editItYourself(item);

  FieldType type = to_.Secret ? FieldType::kConcealed : FieldType::kString;
  if (field->Type == FieldType::kOTP) type = FieldType::kOTP;
  auto assignment = input::FieldAssignment::Setting(name, type, field->GetValueAsString());
  assignment.TypeSet = true;
  return assignment.Apply(item);
}

Result<std::vector<FieldRenaming>> PromptForRenamingFields(const DecryptedVaultItem& item, const qxio::IO& io,
                                                           const schema::CredentialType& type) {
  constexpr std::string_view kQuestion =
      "\nTo continue, you'll have to update the field names. This can be done interactively. Proceed? [Y/n] ";
  QX_TRY(describeExpectedFields(item, io, type));
  qxio::SafeWriter out = io.Stdout();
  if (!QX_TRY(ask::ProcessYesNoReturnPromptRW(kQuestion, io.Stdin(), out))) return editItYourself(item);

  std::vector<ItemField> offered = item.Fields();
  std::erase_if(offered, std::not_fn(isCandidateFieldForRenaming));
  const auto required = std::ranges::count(type.Fields, false, &schema::CredentialField::Optional);
  if (std::ssize(offered) < required) {
    return Fail(
        "cannot edit item: {} has fewer fields than the {} credential type requires. Edit your item to include "
        "at least {} fields with non-empty labels or select another item",
        Quote(item.Overview.Title), type.Name, required);
  }

  std::vector<FieldRenaming> renamings;
  for (const schema::CredentialField& wanted : type.Fields) {
    if (runner::SearchFieldAndAliasesInItem(item, wanted)) continue;
    const std::optional<size_t> chosen = QX_TRY(promptForCustomField(io, offered, wanted));
    if (!chosen) continue;
    renamings.emplace_back(offered[*chosen], wanted);
    offered.erase(offered.begin() + *chosen);
  }
  return renamings;
}

Result<bool> MakeItemCompliant(DecryptedVaultItem& item, const qxio::IO& io, const schema::CredentialType& type) {
  if (runner::ItemHasAllRequiredFields(item, type)) return false;
  QX_TRY(item.Update(QX_TRY(PromptForRenamingFields(item, io, type))));
  if (!runner::ItemHasAllRequiredFields(item, type)) return editItYourself(item);
  return true;
}

Status SaveCompliantItem(DecryptedVaultItem& item, const qxio::IO& io, velmo::API& api,
                         std::string_view executableName) {
  QX_TRY(UpdateItem(api, item));
  return io.Stdout().Print("Your Torvane item has been successfully updated. It can now be used with {}.\n",
                           executableName);
}

Status EnforceItemCompliance(DecryptedVaultItem& item, const qxio::IO& io, velmo::API& api,
                             std::string_view executableName, const schema::CredentialType& type) {
  if (!QX_TRY(MakeItemCompliant(item, io, type))) return {};
  return SaveCompliantItem(item, io, api, executableName);
}

}  // namespace qx::setup
