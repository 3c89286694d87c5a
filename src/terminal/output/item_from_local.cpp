/*
 * Turns a decrypted item into the form that users see. PartialItemFromLocal copies the overview
 * data, ItemFromLocal adds the details and sorts the result, and PrepareOutputItem fills in the
 * vault on top. Each stored field that is not a file passes through ItemFieldFromCoreField, then
 * gets its one-time code or its password strength where these apply. A one-time code that fails
 * costs only that code, not the item.
 */
#include <algorithm>

#include "base/os/file.h"
#include "base/text/unicode.h"
#include "core/errors/errors.h"
#include "records/local/vault.h"
#include "security/totp/totp.h"
#include "terminal/output/item_conversion.h"

namespace qx::output {
namespace {

using decryptedvaultitem::FieldDesignation;
using decryptedvaultitem::FieldType;

// By FieldType.
constexpr char kTypeNames[][20] = {
    "UNKNOWN",    "ADDRESS", "CONCEALED", "CREDIT_CARD_NUMBER", "CREDIT_CARD_TYPE", "DATE", "EMAIL", "GENDER", "MENU",
    "MONTH_YEAR", "OTP",     "PHONE",     "REFERENCE",          "STRING",           "URL",  "FILE",  "SSHKEY"};

// Each bound belongs to the next label: 43.9 is WEAK and 44 is FAIR. Without a strength the label
// is empty, so the JSON leaves it out.
std::string strengthLabel(std::optional<double> strength) {
  if (!strength) return "";
  if (*strength < 26) return "TERRIBLE";
  if (*strength < 44) return "WEAK";
  if (*strength < 53) return "FAIR";
  if (*strength < 60) return "GOOD";
  if (*strength < 73) return "VERY_GOOD";
  if (*strength < 85) return "EXCELLENT";
  return "FANTASTIC";
}

// Needs item.Details to be set; ItemFromLocal sees to that by calling addDetails only when it is.
PasswordDetails passwordDetails(const local::DecryptedVaultItem& item) {
  constexpr double kLimit = 1e18;  // beyond it the conversion would be undefined
  PasswordDetails details{
      .Entropy = static_cast<int64_t>(std::clamp(item.Overview.PBE, -kLimit, kLimit)),
      .Generated = item.Overview.PGRNG,
      .Strength = strengthLabel(item.Overview.PS),
  };
  for (const auto& entry : item.Details->PasswordHistory) details.History.push_back(entry.Value);
  return details;
}

Result<std::string> currentCode(std::string_view secret) {
  const totp::Generator generator = QX_TRY(totp::NewGenerator(secret));
  return generator.Generate(time::Time::Now().Unix());
}

std::string currentCodeOrReport(const ItemField& field, std::string_view itemTitle) {
  const Result<std::string> code = currentCode(field.Value);
  if (code) return *code;
  const std::string message = fmt::format("Failed to generate TOTP code for field {} of item {}",
                                          text::StripUnprintable(field.Label), text::StripUnprintable(itemTitle));
  // A failure to print is ignored too, so the caller still gets its field. The empty code is then
  // omitted from the JSON.
  Ignore(os::Stderr().Print("{}\n", errors::WrapError(code.error(), errors::ErrorType::kLogic, message)));
  return "";
}

ItemField fieldOfItem(const decryptedvaultitem::ItemField& stored, const local::DecryptedVaultItem& item) {
  ItemField field = ItemFieldFromCoreField(stored);
  // A field with a purpose but no title still gets a label: USERNAME gives "username".
  if (field.Label.empty()) field.Label = text::ToLower(field.Purpose);
  if (stored.Type == FieldType::kOTP && !field.Value.empty())
    field.TOTP = currentCodeOrReport(field, item.Overview.Title);
  if (stored.Designation == FieldDesignation::kPassword) {
    field.Entropy = item.Overview.PBE;
    field.PasswordDetails = passwordDetails(item);
  }
  return field;
}

void addDetails(Item& output, const local::DecryptedVaultItem& item) {
  const decryptedvaultitem::ItemDetails& details = *item.Details;
  if (details.Document) output.Files.push_back(FileFromDocumentAttribute(*details.Document, item.VaultUUID, item.UUID));
  for (const decryptedvaultitem::VaultItemSection& section : details.Sections) {
    // Sections with neither name nor title stay out of the item; SectionBuilder adds them back on
    // the way to the stored form.
    if (!section.Name.empty() || !section.Title.empty()) output.Sections.push_back({section.Name, section.Title});
  }
  for (const decryptedvaultitem::ItemField& field : details.GetFields()) {
    // Files leave the field list here, so the way back has to restore them from the stored item.
    if (field.Type == FieldType::kFile) {
      output.Files.push_back(FileFromItemField(field, item.VaultUUID, item.UUID));
    } else {
      output.Fields.push_back(fieldOfItem(field, item));
    }
  }
}

template <class T>
void sortBy(std::vector<T>& elements, std::string T::*key) {
  // Stable, so equal keys keep their stored order; showsSameURLs repeats this sort for URLs and
  // depends on the same result.
  std::stable_sort(elements.begin(), elements.end(), [&](const T& a, const T& b) { return a.*key < b.*key; });
}

}  // namespace

PartialItem PartialItemFromLocal(const local::DecryptedVaultItem& item) {
  const decryptedvaultitem::VaultItemOverview& overview = item.Overview;
  const std::span<const std::string> tags = overview.GetTags();
  PartialItem output{
      .ID = item.UUID,
      .Title = overview.Title,
      .Favorite = item.FaveIndex != 0,
      .Tags = {tags.begin(), tags.end()},
      .Version = item.ItemVersion,
      .State = TrashedToItemState(item.Trashed),
      .Vault = {.ID = item.VaultUUID, .Name = item.VaultName},
      .Category = TemplateUUIDToCategory(item.TemplateUUID),
      .LastEditedBy = item.ChangerUUID,
      .CreatedAt = item.CreatedAt,
      .UpdatedAt = item.UpdatedAt,
      .AdditionalInformation = overview.Ainfo,
  };
  // The stored ID is kept because convert writes it back when the category yields no template
  // code.
  if (output.Category == kCustomCategory) output.CategoryID = item.TemplateUUID;
  for (const decryptedvaultitem::VaultItemURL& entry : overview.URLs) {
    // Compared by text, so two entries with the primary's URL are both marked primary.
    output.URLs.push_back({.Label = entry.L, .Primary = entry.U == overview.URL, .URL = entry.U});
  }
  return output;
}

Item ItemFromLocal(const local::DecryptedVaultItem& item) {
  Item output{PartialItemFromLocal(item)};
  // An item without details is shown from its overview alone, with no fields, files or sections.
  if (item.Details) addDetails(output, item);
  std::sort(output.Tags.begin(), output.Tags.end());
  sortBy(output.URLs, &ItemURL::URL);
  sortBy(output.Sections, &ItemSection::Label);
  return output;
}

Item PrepareOutputItem(const local::DecryptedVaultItem& item, const local::DecryptedVault& vault) {
  Item output = ItemFromLocal(item);
  output.Vault = {.ID = vault.UUID, .Name = vault.Attrs.Name};
  return output;
}

// The type's number indexes kTypeNames, so that table must follow the order of FieldType and grow
// with it.
ItemField ItemFieldFromCoreField(const decryptedvaultitem::ItemField& field) {
  return {
      .ID = field.Name,
      .Section = SectionFromCoreField(field),
      .Type = kTypeNames[static_cast<size_t>(field.Type)],
      .Purpose = std::string(ToString(field.Designation)),
      .Label = field.Title,
      .Value = field.GetValueAsString(),
      .ReadOnly = field.ReadOnly,
  };
}

}  // namespace qx::output
