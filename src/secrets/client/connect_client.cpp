#include "secrets/client/connect_client.h"

#include "base/text/unicode.h"
#include "secrets/client/connect_output.h"
#include "secrets/client/connect_select.h"
#include "secrets/client/parameter.h"

namespace qx::client {
namespace {

Error notFound(const output::SecretReference& reference) {
  const std::string section = reference.Section.empty() ? "" : " in section " + reference.Section;
  return Fail("could not find field or file {}{} on item {} in vault {}", reference.FieldOrFile, section,
              reference.Item, reference.Vault);
}

internal::FieldFacts factsOf(const torvane::ItemField& field, const torvane::Item& item) {
  return {.ItemID = item.ID,
          .ID = field.ID,
          .Title = field.Label,
          .Type = field.Type,
          .Purpose = field.Purpose,
          .Value = field.Value,
          .IsOTP = text::EqualFold(field.Type, "otp"),
          .IsSSHKey = field.Type == "SSHKEY" || field.Type == "SSH_KEY"};
}

internal::FileFacts factsOf(const torvane::File& file) {
  return {.ID = file.ID, .Name = file.Name, .Size = file.Size, .Content = [&file] { return file.Content(); }};
}

}  // namespace

Result<const torvane::Item*> ConnectClient::fetch(std::string_view vaultQuery, std::string_view itemQuery) {
  const std::pair<std::string, std::string> key(vaultQuery, itemQuery);
  if (const auto known = fetched_.find(key); known != fetched_.end()) return &known->second;
  Result<torvane::Item> item = server_.GetItem(itemQuery, vaultQuery);
  if (!item) return Fail("could not retrieve item '{}/{}': {}", vaultQuery, itemQuery, item.error().Message());
  return &(fetched_[key] = *std::move(item));
}

Result<std::string> ConnectClient::GetValue(const output::SecretReference& reference) {
  const torvane::Item* item = QX_TRY(fetch(reference.Vault, reference.Item));
  const internal::Picked picked = QX_TRY(internal::Pick(*item, reference.Section, reference.FieldOrFile));
  const std::string value = picked.Field != nullptr ? picked.Field->Value : "";
  if (picked.File == nullptr) {
    if (value.empty()) return notFound(reference);
    return value;
  }

  torvane::File file = *picked.File;
  Result<std::string> content = server_.GetFileContent(file);
  if (!content) return Fail("file content could not be retrieved: {}", content.error().Message());
  if (!value.empty()) return Fail("you can't have multiple fields or files with the name {}", reference.FieldOrFile);
  return content;
}

Result<std::string> ConnectClient::GetFieldWithParameter(const output::SecretReference& reference,
                                                         const output::QueryParameter& parameter) {
  const torvane::Item* item = QX_TRY(fetch(reference.Vault, reference.Item));
  const auto [field, file] = QX_TRY(internal::Pick(*item, reference.Section, reference.FieldOrFile));
  if (field != nullptr && file != nullptr) return Fail("cannot retrieve both a file and a field attributes");
  if (field != nullptr) return internal::Select(factsOf(*field, *item), parameter);

  if (parameter.Key == internal::kSSHFormatKey) {
    return Fail(
        "no private key field was found for the given field query: {}. Try using either 'private key' or "
        "'private_key' as field query",
        reference.FieldOrFile);
  }
  if (file != nullptr) return internal::Select(factsOf(*file), parameter);
  return internal::IsAttributeKey(parameter.Key) ? notFound(reference) : internal::UnknownKey(parameter.Key);
}

Result<std::vector<std::optional<std::string>>> ConnectClient::GetSecrets(
    std::span<const output::SecretReference> references) {
  std::vector<std::optional<std::string>> values;
  for (const output::SecretReference& reference : references) values.push_back(QX_TRY(GetSecret(reference)));
  return values;
}

Result<output::Item> ConnectClient::GetItem(std::string_view vaultQuery, std::string_view itemQuery, bool) {
  return internal::ItemFromConnect(*QX_TRY(fetch(vaultQuery, itemQuery)));
}

Result<output::Vault> ConnectClient::GetVault(std::string_view vaultQuery) {
  const Result<torvane::Vault> vault = server_.GetVault(vaultQuery);
  if (!vault) return Fail("could not retrieve vault '{}': {}", vaultQuery, vault.error().Message());
  return internal::VaultFromConnect(*vault);
}

}  // namespace qx::client
