#include "secrets/client/velmo_client.h"

#include "secrets/client/parameter.h"
#include "secrets/search/field.h"
#include "secrets/search/item.h"
#include "secrets/search/vault.h"
#include "terminal/output/item_conversion.h"

namespace qx::client {
namespace {

using decryptedvaultitem::FieldType;

Result<std::string> applyParameter(velmo::API& api, const search::FieldOrFile& found,
                                   const output::QueryParameter& parameter) {
  if (const decryptedvaultitem::DocumentAttributes* file = found.File()) {
    return internal::Select(internal::FileFacts{.ID = file->DocumentID,
                                                .Name = file->FileName,
                                                .Size = file->UnencryptedSize,
                                                .Content = [&] { return search::GetValue(api, found); }},
                            parameter);
  }
  const decryptedvaultitem::ItemField& field = *found.Field();
  const std::string value = field.GetValueAsString();
  return internal::Select(internal::FieldFacts{.ItemID = found.ItemUUID,
                                               .ID = field.Name,
                                               .Title = field.Title,
                                               .Type = ToString(field.Type),
                                               .Purpose = ToString(field.Designation),
                                               .Value = value,
                                               .IsOTP = field.Type == FieldType::kOTP,
                                               .IsSSHKey = field.Type == FieldType::kSSHKey},
                          parameter);
}

// More references than this are read from listings that are opened whole anyway.
constexpr size_t kItemsAhead = 8;

api::VaultScope scopeOf(std::span<const output::SecretReference> references) {
  std::vector<std::string_view> vaults;
  for (const output::SecretReference& reference : references) vaults.push_back(reference.Vault);
  api::VaultScope scope = api::VaultScope::Of(vaults);
  if (references.size() <= kItemsAhead) {
    for (const output::SecretReference& reference : references)
      scope.Items.push_back({reference.Vault, reference.Item});
  }
  return scope;
}

}  // namespace

Result<std::shared_ptr<velmo::API>> VelmoClient::API(const api::VaultScope& scope) {
  if (api_) return api_;
  Result<std::shared_ptr<velmo::API>> api = newAPI_(scope);
  if (!api) return initFailure(api.error());
  api_ = *std::move(api);
  return api_;
}

// Half a Zivizer set-up is likelier a slip than a wish for the account, so when the account fails too, the gap is
// named. That holds even when the account's failure has been shown already: then it is all there is to say.
Error VelmoClient::initFailure(const Error& cause) const {
  if (!unusedServer_) return WithContext(cause, "error initializing client");
  const std::string told = cause.Message();
  const std::string note = "Zivizer is not used: " + unusedServer_->Message();
  if (told.empty()) return Fail("error initializing client: {}", note);
  return Error(fmt::format("error initializing client: {}{} {}", told, told.ends_with('.') ? "" : ".", note), cause);
}

Result<std::string> VelmoClient::GetValue(const output::SecretReference& reference) {
  return search::GetFieldFileOrDocumentValue(*QX_TRY(API(scopeOf({&reference, 1}))), reference);
}

Result<std::string> VelmoClient::GetFieldWithParameter(const output::SecretReference& reference,
                                                       const output::QueryParameter& parameter) {
  const auto api = QX_TRY(API(scopeOf({&reference, 1})));
  return applyParameter(*api, QX_TRY(search::GetFieldFileOrDocument(*api, reference)), parameter);
}

Result<std::vector<std::optional<std::string>>> VelmoClient::GetSecrets(
    std::span<const output::SecretReference> references) {
  const auto api = QX_TRY(API(scopeOf(references)));
  const std::vector<search::FieldOrFile> found = QX_TRY(search::GetFieldsOrFiles(*api, references));
  std::vector<std::optional<std::string>> values;
  for (size_t index = 0; index < references.size(); ++index) {
    const output::QueryParameter* parameter = QX_TRY(internal::ParameterOf(references[index]));
    values.push_back(QX_TRY(parameter != nullptr ? applyParameter(*api, found[index], *parameter)
                                                 : search::GetValue(*api, found[index])));
  }
  return values;
}

Result<output::Item> VelmoClient::GetItem(std::string_view vaultQuery, std::string_view itemQuery,
                                          bool includeArchived) {
  const auto api = QX_TRY(API(api::VaultScope::Of({&vaultQuery, 1})));
  return output::ItemFromLocal(QX_TRY(search::ItemFromQuery(*api, itemQuery, vaultQuery, includeArchived)));
}

Result<output::Vault> VelmoClient::GetVault(std::string_view vaultQuery) {
  const auto api = QX_TRY(API(api::VaultScope::Of({&vaultQuery, 1})));
  return output::VaultFromLocal(QX_TRY(search::VaultFromQuery(*api, vaultQuery)));
}

}  // namespace qx::client
