#include "plugins/setup/import.h"

#include <algorithm>
#include <set>

#include "base/list/list.h"
#include "base/os/env.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "core/uuid/uuid.h"
#include "plugins/setup/save_item.h"
#include "records/decryptedvaultitem/category.h"
#include "secrets/search/vault.h"
#include "terminal/output/color.h"
#include "terminal/qxio/prompts.h"
#include "velmo/api/vaults.h"
#include "velmo/velmo.h"

namespace qx::setup {
namespace {

using decryptedvaultitem::VaultItemField;
using local::DecryptedVault;
using local::DecryptedVaultItem;
using Attempts = std::vector<sdk::ImportAttempt>;

bool isComplete(const sdk::ImportCandidate& candidate, const schema::CredentialType& type) {
  return std::ranges::all_of(type.Fields, [&](const schema::CredentialField& field) {
    const auto value = candidate.Fields.find(field.Name);
    return field.Optional || (value != candidate.Fields.end() && !value->second.empty());
  });
}

bool isAmong(const sdk::ImportCandidate& candidate, const Attempts& attempts) {
  return std::ranges::any_of(attempts, [&](const sdk::ImportAttempt& attempt) {
    return std::ranges::any_of(attempt.Candidates, [&](const auto& other) { return candidate.Equal(other); });
  });
}

Result<Attempts> getImportAttempts(const qxio::IO& io, const schema::CredentialType& type) {
  if (!type.Importer) return Fail("no importer is available for this credential type");
  const std::string home = QX_TRY(os::HomeDir());
  sdk::ImportOutput found;
  type.Importer({.HomeDir = home, .OS = "linux"}, found);
  for (const sdk::Diagnostic& error : found.Errors()) {
    Ignore(io.Stderr().Print("encountered error while importing credentials automatically: {}\n", error.Message));
  }
  if (found.Attempts.empty()) return Fail("credential not found");
  return RemoveDuplicateOrInvalidCandidates(found, type);
}

std::string withHint(std::string_view text, std::string_view hint) {
  return hint.empty() ? std::string(text) : fmt::format("{} ({})", text, hint);
}

struct Offer {
  std::string Label;
  std::string Source;
  const sdk::ImportCandidate* Candidate = nullptr;
};

Result<Offer> offer(const sdk::ImportSource& source, const sdk::ImportCandidate& candidate) {
  if (!source.Env.empty()) return Offer{"Environment variables", text::Join(source.Env, ", "), &candidate};
  if (!source.Files.empty()) {
    return Offer{withHint("File", candidate.NameHint), text::Join(source.Files, ", "), &candidate};
  }
  if (source.Other.Type.empty() || source.Other.Value.empty()) return Fail("invalid import source");
  return Offer{withHint(source.Other.Type, candidate.NameHint), text::Join(source.Other.Value, ", "), &candidate};
}

// Null when the user is to type the values in.
Result<const sdk::ImportCandidate*> promptForCredentialsImport(const qxio::Interactive& terminal,
                                                               const Attempts& attempts) {
  if (attempts.empty()) return nullptr;
  std::vector<Offer> offers;
  for (const sdk::ImportAttempt& attempt : attempts) {
    for (const auto& candidate : attempt.Candidates) offers.push_back(QX_TRY(offer(attempt.Source, candidate)));
  }
  offers.push_back({"Enter value manually..."});

  size_t width = 0;
  for (const Offer& each : offers) width = std::max(width, each.Label.size());
  std::vector<std::string> options;
  options.reserve(offers.size());
  for (const auto& [label, source, candidate] : offers) {
    options.push_back(source.empty() ? label : label + std::string(width - label.size() + 3, ' ') + source);
  }
  return offers[QX_TRY(qxio::Choose(terminal, options, "Import value from:"))].Candidate;
}

Result<sdk::ImportCandidate> promptForValues(const qxio::Interactive& terminal, const schema::CredentialType& type) {
  sdk::ImportCandidate typed;
  for (const schema::CredentialField& field : type.Fields) {
    if (field.Optional) continue;
    const auto ask = field.Secret ? qxio::PromptRequiredSecret : qxio::PromptRequiredText;
    const std::string message = fmt::format("Enter or paste in the value of the {}:", field.Name);
    typed.Fields[field.Name] = QX_TRY(ask(terminal, message, field.MarkdownDescription));
  }
  return typed;
}

Result<VaultItemField> newField(std::string_view kind, std::string_view name, json::Value value) {
  const uuid::UUID id = QX_TRY(uuid::New());
  return VaultItemField{.K = std::string(kind), .N = id.Short(), .V = std::move(value), .T = text::ToLower(name)};
}

// In the order of the type. A value that the type does not know comes last, and counts as a secret.
Result<std::vector<VaultItemField>> itemFields(sdk::FieldValues values, const schema::CredentialType& type) {
  std::vector<VaultItemField> fields;
  for (const schema::CredentialField& field : type.Fields) {
    const auto value = values.extract(field.Name);
    if (value) fields.push_back(QX_TRY(newField(field.Secret ? "concealed" : "string", field.Name, value.mapped())));
  }
  for (const auto& [name, value] : values) fields.push_back(QX_TRY(newField("concealed", name, value)));
  return fields;
}

Result<DecryptedVaultItem> generateCredentialItem(const sdk::ImportCandidate& candidate,
                                                  const schema::CredentialType& type) {
  const bool isDatabase = type.Name == "Database Credentials";
  std::vector<VaultItemField> fields = QX_TRY(itemFields(candidate.Fields, type));
  if (candidate.ExpiresAt && !isDatabase) {
    fields.push_back(QX_TRY(newField("date", "expires", candidate.ExpiresAt->Unix())));
  }
  const decryptedvaultitem::ItemDetails details{.Sections = {{.Fields = std::move(fields)}}};
  auto item = local::NewDecryptedVaultItem("", isDatabase ? category::kDatabase : category::kAPICredential, details);
  if (!item) return Fail("cannot init item: {}", item.error().Message());
  item->SetTags(std::vector<std::string>{"Torvane Shell Plugins"});
  if (!isDatabase) QX_TRY(item->SetURL(type.ManagementURL.String()));
  return item;
}

// Names that differ only in case, or in how their accents are encoded, get their IDs too.
std::vector<std::string> formatVaultsForPrompting(const std::vector<DecryptedVault>& vaults) {
  std::set<std::string> names;
  for (const DecryptedVault& vault : vaults) names.insert(text::NFC(text::ToLower(vault.Attrs.Name)));
  const bool ambiguous = names.size() < vaults.size();
  std::vector<std::string> options;
  options.reserve(vaults.size());
  for (const DecryptedVault& vault : vaults) options.push_back(withHint(vault.Attrs.Name, ambiguous ? vault.UUID : ""));
  return options;
}

Result<DecryptedVault> promptForVaultSelection(velmo::API& api, const qxio::Interactive& terminal,
                                               std::string_view typeName) {
  auto listed = api.Vaults().GetAll();
  if (!listed) return Fail("cannot get vaults: {}", listed.error().Message());
  std::vector<DecryptedVault>& vaults = *listed;
  // Under the name that every other command gives it, which may then be the one that two vaults share.
  QX_TRY(search::NamePersonalVaults(api, vaults));
  const std::string message = fmt::format("Select the vault to save the {} in:", typeName);
  const auto* personal = list::Find(vaults, model::vault_type::kPersonal, &DecryptedVault::Type);
  if (personal != nullptr) {
    if (QX_TRY(qxio::Choose(terminal, {personal->Attrs.Name, "Expand vault search"}, message)) == 0) return *personal;
  }
  return vaults[QX_TRY(qxio::Choose(terminal, formatVaultsForPrompting(vaults), message))];
}

}  // namespace

Attempts RemoveDuplicateOrInvalidCandidates(const sdk::ImportOutput& found, const schema::CredentialType& type) {
  Attempts kept;
  for (sdk::ImportAttempt attempt : found.Attempts) {
    std::erase_if(attempt.Candidates, [&](const sdk::ImportCandidate& candidate) {
      return !isComplete(candidate, type) || isAmong(candidate, kept);
    });
    if (!attempt.Candidates.empty()) kept.push_back(std::move(attempt));
  }
  return kept;
}

Result<ImportedCredential> AskForCredential(const SessionInitializer& initSession, const qxio::IO& io,
                                            const registry::CredentialTypeListing& credential) {
  const schema::CredentialType& type = credential.CredentialType;
  const Attempts attempts = QX_TRY(getImportAttempts(io, type));
  const qxio::Interactive terminal = QX_TRY(io.HasInteractive());
  const auto api = QX_TRY(initSession());

  const sdk::ImportCandidate* found = QX_TRY(promptForCredentialsImport(terminal, attempts));
  const sdk::ImportCandidate candidate = found != nullptr ? *found : QX_TRY(promptForValues(terminal, type));
  DecryptedVaultItem item = QX_TRY(generateCredentialItem(candidate, type));

  const std::string title = withHint(credential.String(), candidate.NameHint);
  const std::string question = fmt::format("Enter a name to save it in Torvane [default: {}]: ", Quote(title));
  item.SetTitle(QX_TRY(qxio::PromptInputWithDefault(terminal, question, title)));
  DecryptedVault vault = QX_TRY(promptForVaultSelection(*api, terminal, type.Name));
  item.VaultUUID = vault.UUID;
  return ImportedCredential{.API = api, .Item = std::move(item), .Vault = std::move(vault)};
}

Status SaveCredential(const qxio::IO& io, ImportedCredential& imported) {
  QX_TRY(CreateItem(*imported.API, imported.Vault, imported.Item));
  return io.Stdout().UnsafeRaw().Print("{} Securely saved {} in Torvane!\n\n", output::kGreen("✔"),
                                       output::kGreen(Quote(imported.Item.Overview.Title)));
}

Result<DecryptedVaultItem> ImportCredential(const SessionInitializer& initSession, const qxio::IO& io,
                                            const registry::CredentialTypeListing& credential) {
  ImportedCredential imported = QX_TRY(AskForCredential(initSession, io, credential));
  QX_TRY(SaveCredential(io, imported));
  return std::move(imported.Item);
}

}  // namespace qx::setup
