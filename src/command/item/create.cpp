#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "command/item/categories.h"
#include "command/item/display.h"
#include "command/item/editing.h"
#include "command/item/flags.h"
#include "command/item/item.h"
#include "command/item/saving.h"
#include "command/item_arg.h"
#include "command/names.h"
#include "core/errors/errors.h"
#include "core/service_account/token.h"
#include "core/settings/settings.h"
#include "records/decryptedvaultitem/category.h"
#include "records/itemvalidator/validator.h"
#include "records/model/category.h"
#include "secrets/search/vault.h"
#include "terminal/flag/text.h"
#include "terminal/input/url_assignment.h"
#include "terminal/output/item_conversion.h"
#include "terminal/usage/usage.h"
#include "velmo/api/vaults.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"(Create a new item. To see the categories, run 'qx item template list'.

Set fields with assignment statements:

	[<section>.]<field>[[<fieldType>]]=<value>

Your shell keeps these in its history, and other processes can see them. Put
sensitive values in a JSON template instead.

--generate-password gives a Login or Password item a password of 32 upper- and
lower-case letters, digits and symbols. For another kind, name a length from 1
to 64 and the character classes to use:

	--generate-password='letters,digits,symbols,32'

To create an item from a JSON template, save the template of its category, fill
it in, and pass it with --template. Assignments take precedence over it.

	qx item template get --out-file login.json "Login"
	qx item create --template login.json

You can pipe item JSON instead: give "-" as the first argument, then any
assignments. Piped input and --template can't be used together.

--autofill-urls takes a comma-separated list of URL assignment statements. The
type "primary" marks the primary URL:

	<url>
	<label>[[primary]]=<url>)";

constexpr char kExample[] = R"(Create a Login item with a generated password, a one-time password and a file:

	qx item create --category login --title "Status page" --vault Production \
		--autofill-urls https://status.example.com --generate-password=20,letters,digits \
		username=ada 'Second factor.code[otp]=otpauth://totp/status?secret=<secret>' \
		'Second factor.recovery codes[file]=codes.txt'

Duplicate an item into another vault, with a different username:

	qx item get "Status page" --format json | qx item create --vault Staging - username=grace

Copy all items of a vault to another account:

	qx item list --vault Staging --format json --account work |
		qx item get - --format json --account work |
		qx item create - --vault Imported --account home)";

constexpr std::string_view kReservedSSHFields[] = {"public key", "private key", "fingerprint", "key type"};
constexpr int kDefaultRSALength = 4096;

Status checkNotDocument(std::string_view category) {
  if (!text::EqualFold(category, "DOCUMENT")) return {};
  return usage::Errorf("to create a Document item, use 'qx document create'");
}

Result<model::Template> getItemTemplate(velmo::API& api, std::string_view name) {
  const auto templates = FetchSupportedTemplates(api);
  if (!templates) return errors::Wrap(templates.error(), "unable to fetch a list of item categories");
  if (const model::Template* found = templates->TemplateWithName(name)) return *found;
  if (const model::Template* found = templates->TemplateWithID(name)) return *found;

  std::vector<std::string> names;
  for (const model::Template& offered : templates->List) names.push_back(offered.Name());
  return Fail("{} is not a recognized item category, must be one of: {}", QuoteStart(name), text::Join(names, ", "));
}

Result<local::DecryptedVaultItem> itemFromCategory(velmo::API& api, std::string_view category,
                                                   std::string_view vaultUUID) {
  const model::Template found = QX_TRY(getItemTemplate(api, category));
  QX_TRY(checkNotDocument(output::TemplateUUIDToCategory(found.UUID).Text));
  return local::NewDecryptedVaultItem(vaultUUID, found.UUID, found.ItemDetails());
}

Result<local::DecryptedVaultItem> itemFromRecord(velmo::API& api, output::Item record, std::string_view category) {
  if (category.empty() && record.Category.empty()) {
    return Fail(
        "Provide a category in the json template or with the --category flag. To see a list of categories, run 'qx "
        "item template list'");
  }
  if (!category.empty() && !record.Category.empty()) {
    return Fail(
        "cannot provide the item category with both the JSON template and the `--category` flag - only specify the "
        "category in one location");
  }
  if (category.empty()) {
    const std::string_view code = output::CategoryToTemplateUUID(record.Category.Text);
    QX_TRY(getItemTemplate(api, code.empty() ? record.CategoryID : code));
  } else {
    record.CategoryID = QX_TRY(getItemTemplate(api, category)).UUID;
    record.Category = output::TemplateUUIDToCategory(record.CategoryID);
  }
  QX_TRY(checkNotDocument(record.Category.Text));
  return output::FullLocalFromItem(record);
}

Result<local::DecryptedVault> defaultVault(velmo::API& api) {
  auto vaults = QX_TRY(api.Vaults().GetAll());
  if (!service_account::IsServiceAccountTokenSet()) {
    if (auto personal = FirstPersonalVault(std::move(vaults))) return *std::move(personal);
    return Fail(
        "no Personal, Private, or Employee vault found - retry the command adding the `--vault <vault-query>` flag");
  }
  if (vaults.size() > 1) return Fail("no vault provided - retry the command adding the `--vault <vault-query>` flag");
  if (vaults.empty()) {
    return Fail(
        "the Service Account cannot access any vaults - visit {}/service-accounts/get-started/#manage-service-accounts "
        "to read about managing service accounts",
        settings::kDocumentationURL);
  }
  return std::move(vaults.front());
}

class itemCreateCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "create", .Short = "Create an item", .Long = kHelp, .Example = kExample};
    cmd.Flags.Add("title", title_, "Set the item's `title`.");
    cmd.Flags.Add("category", category_, "Set the item's `category`.");
    cmd.Flags.Add("vault", vaultQuery_,
                  "Save the item in this `vault`. Default: Private, Personal, or Employee, depending on your account "
                  "type.",
                  {.Names = names::kVault});
    cmd.Flags.Add("tags", tags_, "Set the tags to the specified (comma-separated) values.");
    cmd.Flags.Add("template", templatePath_, "Specify the file path to read an item template from.");
    cmd.Flags.Add("dry-run", dryRun_, "Test the command and output a preview of the resulting item.");
    cmd.Flags.Add("favorite", favorite_, "Add item to favorites.");
    cmd.Flags.Add("ssh-generate-key", sshKeyType_,
                  "The type of SSH key to create: Ed25519 or RSA. For RSA, specify 2048, 3072, or 4096 (default) bits. "
                  "Possible values: 'ed25519', 'rsa', 'rsa2048', 'rsa3072', 'rsa4096'.");
    AddRevealFlag(cmd.Flags, reveal_);
    AddGeneratePasswordFlag(cmd.Flags, generatePassword_,
                            "Add a randomly-generated password to a Login or Password item.");
    AddAutofillURLsFlag(cmd.Flags, autofillURLs_,
                        "Set the `URL`s Torvane uses to autofill a Login or Password item's details.");
    Bind(Arg(input_, {.Use = "[ - ]", .Optional = true}));
    Bind(Arg(assignments_, {.Name = "assignment", .Optional = true}));
    // Each piped item is one of its own: one that leaves out a field must not get the one before it's password.
    HandlePipedInput(*this, Piped::kEachFromArgs);
  }

  Status ReadJSON(json::Reader& reader) { return json::Read(reader, input_); }

  Status Validate() override {
    QX_TRY(checkNotDocument(category_));
    const bool piped = deps_.IO().IsInputPiped();
    if (templatePath_.IsSet() && piped) return Fail("cannot create an item from template and stdin at the same time");
    if (isSSHKey()) return checkSSHKeySource();
    if (sshKeyType_.IsChanged) {
      return Fail("cannot use `--ssh-generate-key` with an item which is not of category 'SSH Key'");
    }
    return {};
  }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    const auto reserved = isSSHKey() ? kReservedSSHFields : std::span<const std::string_view>();
    Assignments assignments = QX_TRY(ParseAssignments(*api, assignments_, /*creating=*/true, reserved));

    const std::optional<output::Item> source = QX_TRY(sourceRecord());
    const local::DecryptedVault vault = QX_TRY(selectVault(*api, source));
    const std::string_view name = isSSHKey() ? std::string_view("SSH Key") : category_;
    auto item = QX_TRY(source ? itemFromRecord(*api, *source, name) : itemFromCategory(*api, name, vault.UUID));
    if (source && item.TemplateUUID == category::kSSHKey && item.Details) QX_TRY(RestoreSSHKeyField(*item.Details));
    item.VaultUUID = vault.UUID;
    item.ItemVersion = 1;
    QX_TRY(fill(item, std::move(assignments)));
    QX_TRY(dryRun_ ? itemvalidator::ValidateVaultItem(item) : CreateItemOnServer(*api, vault, item));

    output::Item record = RecordOf(item, vault);
    if (item.TemplateUUID == category::kSSHKey) {
      QX_TRY(IntroduceOpenSSHValue(record, /*reveal=*/false, deps_.Flags.Format));
    }
    return PrintItem(deps_, std::move(record), reveal_);
  }

 private:
  bool isSSHKey() const { return output::IsSSHCategory(category_) || category_ == category::kSSHKey; }

  // A key asked for by category is generated here, so there is nothing to take from a file or a pipe.
  Status checkSSHKeySource() const {
    if (templatePath_.IsSet()) return Fail("the `--template` flag is not supported for SSH Key items");
    if (deps_.IO().IsInputPiped()) return Fail("creating items through piped input is not supported for SSH Key items");
    return {};
  }

  // Nothing when the item starts as an empty one of its category.
  Result<std::optional<output::Item>> sourceRecord() const {
    if (templatePath_.IsSet()) {
      output::Item record = QX_TRY(ReadItemTemplate(templatePath_.Value()));
      if (IsEmpty(record)) return Fail("invalid JSON in template");
      return record;
    }
    if (deps_.IO().IsInputPiped()) {
      if (IsEmpty(input_)) return Fail("invalid JSON in piped input");
      return input_;
    }
    if (category_.empty()) return Fail("provide the item category with '--category' flag");
    return std::nullopt;
  }

  Result<local::DecryptedVault> selectVault(velmo::API& api, const std::optional<output::Item>& source) const {
    const std::string_view query = vaultQuery_.IsSet() || !source ? vaultQuery_.Value() : VaultQueryOf(*source);
    local::DecryptedVault vault = QX_TRY(query.empty() ? defaultVault(api) : search::VaultFromQuery(api, query));
    QX_TRY(search::NamePersonalVaults(api, {&vault, 1}));
    return vault;
  }

  Status fill(local::DecryptedVaultItem& item, Assignments assignments) const {
    if (isSSHKey()) {
      const int length = sshKeyType_.KeyLength != 0 ? sshKeyType_.KeyLength : kDefaultRSALength;
      item.Details = SSHKeyDetails(QX_TRY(sshgen::New(sshKeyType_.KeyType, length)));
    }
    if (generatePassword_.IsChanged) {
      assignments.push_back(QX_TRY(ValidateAndGeneratePassword(generatePassword_, item, assignments)));
    }
    item.SetTitle(title_.Value());
    if (item.Overview.Title.empty()) {
      item.SetTitle(fmt::format("Untitled {}", model::TemplateUUIDToString(item.TemplateUUID)));
    }
    if (!autofillURLs_.empty()) {
      if (!category::IsLoginOrPassword(item.TemplateUUID)) {
        return Fail("autofill URLs are only available on Login and Password type items");
      }
      QX_TRY(item.UpdateUrl(QX_TRY(input::ParseURLAssignments(autofillURLs_, /*creating=*/true))));
    }
    if (const auto& added = tags_.Value()) {
      std::vector<std::string> tags(item.Overview.GetTags().begin(), item.Overview.GetTags().end());
      tags.insert(tags.end(), added->begin(), added->end());
      item.SetTags(tags);
    }
    if (favorite_) item.FaveIndex = 1;
    return item.Update(assignments);
  }

  output::Item input_;
  std::vector<std::string> assignments_;
  flag::NonEmptyString title_;
  flag::NonEmptyString vaultQuery_;
  flag::NonEmptyString templatePath_;
  std::string category_;
  flag::Tags tags_;
  std::vector<std::string> autofillURLs_;
  bool dryRun_ = false;
  bool favorite_ = false;
  bool reveal_ = false;
  flag::PasswordGenerationChoices generatePassword_;
  flag::SSHGenerationChoices sshKeyType_;
};

}  // namespace

void RegisterItemCreate(cli::Command& parent, Dependencies& deps) { Add<itemCreateCommand>(parent, deps); }

}  // namespace qx::command
