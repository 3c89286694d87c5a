#include "command/item/editing.h"

#include "base/os/file.h"
#include "core/errors/errors.h"
#include "records/decryptedvaultitem/category.h"
#include "records/decryptedvaultitem/ssh_key.h"
#include "terminal/input/input_reader.h"
#include "velmo/api/items.h"

namespace qx::command {

Result<Assignments> ParseAssignments(velmo::API& api, std::span<const std::string> statements, bool creating,
                                     std::span<const std::string_view> reserved) {
  if (!statements.empty() && statements.front() == "-") statements = statements.subspan(1);
  const auto upload = [&api](std::string_view name, io::Reader& content) {
    return api.Items().UploadDocument(name, content);
  };
  auto parsed = input::ParseAndUploadFieldAndFileAssignments(upload, statements, creating, reserved);
  if (parsed) return parsed;
  return Fail(
      "assignment statement number {} is not formatted correctly - {}. Use: [<section>.]<field>[[fieldType]]=<value>",
      parsed.error().As<input::ErrParseAssignment>()->Position + 1, parsed.error().Message());
}

Result<input::FieldAssignment> ValidateAndGeneratePassword(const flag::PasswordGenerationChoices& choices,
                                                           const local::DecryptedVaultItem& item,
                                                           const Assignments& others) {
  for (const input::FieldAssignment& other : others) {
    if (other.Reference.Field() == "password") {
      return Fail("password assignment and '--generate-password' cannot be used at the same time");
    }
  }
  if (!category::IsLoginOrPassword(item.TemplateUUID)) {
    return Fail("generating a password is only supported for Login and Password items");
  }
  spg::Password password = QX_TRY(choices.Recipe.Generate());
  return input::NewGeneratedPasswordAssignment(std::move(password.Text), password.Entropy);
}

Result<output::Item> ReadItemTemplate(std::string_view path, std::string_view prefix) {
  const Result<std::string> text = os::ReadFile(path, input::InputReader::kMaxElementSize);
  if (!text) return errors::Wrapf(text.error(), "{}failed to open template file specified by --template", prefix);
  Result<output::Item> record = json::Decode<output::Item>(*text);
  if (!record) return errors::Wrapf(record.error(), "{}invalid JSON template", prefix);
  return record;
}

bool IsEmpty(const output::Item& record) { return json::Encode(record) == json::Encode(output::Item()); }

std::string_view VaultQueryOf(const output::Item& record) {
  return record.Vault.ID.empty() ? record.Vault.Name : record.Vault.ID;
}

decryptedvaultitem::ItemDetails SSHKeyDetails(const sshgen::KeyPair& key) {
  using namespace decryptedvaultitem;
  const SSHKeyAttributes attributes{.PrivateKey = key.PrivateKey,
                                    .PublicKey = key.PublicKey,
                                    .Fingerprint = key.Fingerprint,
                                    .KeyType = {.Type = key.Type, .Length = key.Length}};
  const VaultItemField field{
      .K = std::string(ToString(FieldType::kSSHKey)),
      .N = std::string(kPrivateKeyField),
      .V = key.PrivateKey,
      .T = "private key",
      .A = json::Object{{std::string(kSSHKeyAttributesKey), json::ToValue(attributes)}, {"guarded", "yes"}}};
  return ItemDetails::Make(DetailsFamily::kSSHKey, {{.Fields = {field}}});
}

}  // namespace qx::command
