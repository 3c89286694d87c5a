/*
 * Provides the steps that making and changing an item share: parsing assignments, generating a
 * password, reading a JSON template and building an SSH key field. The list from ParseAssignments
 * is what ValidateAndGeneratePassword searches for a rival password. SSHKeyDetails and
 * RestoreSSHKeyField build their field with the same helper, so a key pair at hand and a key read
 * from JSON end up in the same shape.
 */
#include "command/item/editing.h"

#include <algorithm>

#include "base/os/file.h"
#include "core/errors/errors.h"
#include "records/decryptedvaultitem/category.h"
#include "records/decryptedvaultitem/ssh_key.h"
#include "terminal/input/input_reader.h"
#include "velmo/api/items.h"

namespace qx::command {

Result<Assignments> ParseAssignments(velmo::API& api, std::span<const std::string> statements, bool creating,
                                     std::span<const std::string_view> reserved) {
  // Only a "-" in first place is dropped: of "-", "pin=1" the parser sees "pin=1", while a later
  // "-" reaches it like any other statement.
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
    // Only the field name is compared, not the section, so an assignment to Admin.password also
    // conflicts with the flag.
    if (other.Reference.Field() == "password") {
      return Fail("password assignment and '--generate-password' cannot be used at the same time");
    }
  }
  if (!category::IsLoginOrPassword(item.TemplateUUID)) {
    return Fail("generating a password is only supported for Login and Password items");
  }
  spg::Password password = QX_TRY(choices.Recipe.Generate());
  // The entropy travels with the text because it depends on the recipe and can't be recovered from
  // the password alone.
  return input::NewGeneratedPasswordAssignment(std::move(password.Text), password.Entropy);
}

Result<output::Item> ReadItemTemplate(std::string_view path, std::string_view prefix) {
  // The limit is the input reader's own maximum for an element, so a template file may not exceed
  // it either.
  const Result<std::string> text = os::ReadFile(path, input::InputReader::kMaxElementSize);
  if (!text) return errors::Wrapf(text.error(), "{}failed to open template file specified by --template", prefix);
  Result<output::Item> record = json::Decode<output::Item>(*text);
  if (!record) return errors::Wrapf(record.error(), "{}invalid JSON template", prefix);
  return record;
}

// Compares encodings, so a record counts as empty when it encodes like a default one, as after
// reading {}. A member that the encoder leaves out makes no difference.
bool IsEmpty(const output::Item& record) { return json::Encode(record) == json::Encode(output::Item()); }

std::string_view VaultQueryOf(const output::Item& record) {
  // The view points into the record and is valid only while that record lives and keeps these
  // strings. With neither an ID nor a name it is empty.
  return record.Vault.ID.empty() ? record.Vault.Name : record.Vault.ID;
}

namespace {

decryptedvaultitem::VaultItemField sshKeyField(const sshgen::KeyPair& key) {
  using namespace decryptedvaultitem;
  const SSHKeyAttributes attributes{.PrivateKey = key.PrivateKey,
                                    .PublicKey = key.PublicKey,
                                    .Fingerprint = key.Fingerprint,
                                    .KeyType = {.Type = key.Type, .Length = key.Length}};
  // The private key is stored twice, as the field's value and within the attributes, where it sits
  // beside the public key, fingerprint and type. Both copies come from the same pair and have to
  // stay equal.
  return {.K = std::string(ToString(FieldType::kSSHKey)),
          .N = std::string(kPrivateKeyField),
          .V = key.PrivateKey,
          .T = "private key",
          .A = json::Object{{std::string(kSSHKeyAttributesKey), json::ToValue(attributes)}, {"guarded", "yes"}}};
}

}  // namespace

decryptedvaultitem::ItemDetails SSHKeyDetails(const sshgen::KeyPair& key) {
  using namespace decryptedvaultitem;
  return ItemDetails::Make(DetailsFamily::kSSHKey, {{.Fields = {sshKeyField(key)}}});
}

Status RestoreSSHKeyField(decryptedvaultitem::ItemDetails& details) {
  using namespace decryptedvaultitem;
  VaultItemField* key = nullptr;
  for (VaultItemSection& section : details.Sections) {
    for (VaultItemField& field : section.Fields) {
      // The first field with this name wins, and later ones are left alone. The pointer refers
      // into the section's own list, so no field may be added or removed while it is in use.
      if (key == nullptr && field.N == kPrivateKeyField) key = &field;
    }
  }
  if (key == nullptr) return {};
  // From now on the item shows the key's public half, fingerprint and type, as it will once saved.
  details.Family = DetailsFamily::kSSHKey;
  // Parsing comes before the field is overwritten, so a key that can't be read leaves the field as
  // it was and the error goes to the caller.
  sshgen::KeyPair pair = QX_TRY(sshgen::Parse(key->V.String()), "the private key of the SSH Key item is not a key");
  // The text stays as it came, in whichever form that was.
  pair.PrivateKey = key->V.String();
  // The assignment below replaces the whole field, including its title, with "private key" as the
  // default. Saving the title first lets a field that was given another one keep it.
  std::string title = std::move(key->T);
  *key = sshKeyField(pair);
  key->T = std::move(title);

  constexpr std::string_view derived[] = {"public_key", "fingerprint", "key_type"};
  for (VaultItemSection& section : details.Sections) {
    // Goes through every section, not just the one that holds the key. Erasing moves the fields
    // that follow, so the key pointer must not be used from here on.
    std::erase_if(section.Fields, [&](const VaultItemField& field) {
      return std::find(std::begin(derived), std::end(derived), field.N) != std::end(derived);
    });
  }
  return {};
}

}  // namespace qx::command
