/*
 * Loads an item, changes it in memory, saves it and prints the outcome. The item comes from a
 * search or from a JSON template merged by ItemToUpdateFromJSON; assignments and then flags are
 * applied to that same object, so an assignment wins over a template value. The item itself goes
 * to the service only in save, which a dry run replaces with validation, while the steps around it
 * stay the same.
 */
#include "command/item/display.h"
#include "command/item/editing.h"
#include "command/item/flags.h"
#include "command/item/item.h"
#include "command/item/saving.h"
#include "command/item/template_edit.h"
#include "command/names.h"
#include "core/errors/errors.h"
#include "records/decryptedvaultitem/category.h"
#include "records/itemvalidator/validator.h"
#include "secrets/search/item.h"
#include "secrets/search/vault.h"
#include "terminal/flag/text.h"
#include "terminal/input/url_assignment.h"
#include "terminal/validator/validator.h"
#include "velmo/api/items.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"(Edit an item's details. Specify the item by its name, ID, or sharing link.

Change fields with assignment statements:

	[<section>.]<field>[[<fieldType>]]=<value>

A field or section that doesn't exist yet is created. Of an existing field, the
type or value that you leave out stays as it is. Put [delete] in place of the
type to remove a custom field; a section goes with its last field. Built-in
fields can't be deleted, but you can set them to an empty value.

Your shell keeps assignments in its history, and other processes can see them.
Put sensitive values in a JSON template instead:

	qx item get <item> --format=json > item.json
	qx item edit <item> --template=item.json

You can pipe the JSON instead, but not together with --template. Assignments
overwrite the template's values. Templates don't carry passkeys or the content
of files: those stay as they are.

--autofill-urls takes a comma-separated list of URL assignment statements:

	<label>[[primary]][=<url>]
	<label>[delete])";

constexpr char kExample[] = R"(Give an item a new password of 20 letters and digits:

	qx item edit Router --generate-password=letters,digits,20

Change a field's value, its type, or both:

	qx item edit Router 'Admin.pin=4711'
	qx item edit Router 'Admin.pin[password]'
	qx item edit Router 'Admin.contact[email]=ops@example.com'

Delete a custom field, and empty the built-in username:

	qx item edit Router 'Admin.pin[delete]' 'username='

Make a URL the primary one, or delete it:

	qx item edit Router --autofill-urls 'console[primary]'
	qx item edit Router --autofill-urls 'console[delete]'

Edit several URLs at once:

	qx item edit Router --autofill-urls 'console=https://10.0.0.1,help=https://example.com/help'

Apply a template, and an assignment on top of it:

	qx item edit Router --template=router.json 'username=admin')";

class itemEditCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "edit", .Short = "Edit an item's details", .Long = kHelp, .Example = kExample};
    cmd.Flags.Add("title", title_, "Set the item's `title`.");
    cmd.Flags.Add("vault", vaultQuery_, "Edit the item in this `vault`.", {.Names = names::kVault});
    cmd.Flags.Add("template", templatePath_, "Specify the filepath to read an item template from.");
    cmd.Flags.Add("tags", tags_,
                  "Set the tags to the specified (comma-separated) values. An empty value will remove all tags.");
    cmd.Flags.Add("dry-run", dryRun_, "Perform a dry run of the command and output a preview of the resulting item.");
    cmd.Flags.Add("favorite", favorite_, "Whether this item is a favorite item. Options: true, false");
    AddRevealFlag(cmd.Flags, reveal_);
    AddGeneratePasswordFlag(cmd.Flags, generatePassword_, "Give the item a randomly generated password.");
    AddAutofillURLsFlag(cmd.Flags, autofillURLs_, "Set the `URL`s Torvane uses to autofill the item's details.");
    Bind(Arg(itemQuery_, {.Use = "{ <itemName> | <itemID> | <shareLink> }", .Names = names::kItem}),
         Arg(assignments_, {.Use = "[ <assignment> ... ]", .Optional = true}));
    // Arguments and piped input are taken together here: the arguments name the item and its
    // assignments, while the pipe carries the template.
    HandlePipedInput(*this, Piped::kWithArgs);
  }

  // The JSON is read into a whole item record, which itemToEdit treats as a template, and not into
  // the item query.
  Status ReadJSON(json::Reader& reader) { return json::Read(reader, input_); }

  Status Validate() override {
    // Both sources describe the same template, and itemToEdit would let the file replace the piped
    // record. Failing here keeps the piped JSON from being dropped silently.
    if (templatePath_.IsSet() && deps_.IO().IsInputPiped()) {
      return Fail("cannot edit an item from template and stdin at the same time");
    }
    return errors::OrWrap(validator::InspectQuery(itemQuery_), errors::ErrorType::kServer,
                          "an invalid item identifier was provided");
  }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    local::DecryptedVaultItem item = QX_TRY(itemToEdit(*api));
    // The category is known only once the item is loaded. The check comes before applyAssignments
    // because parsing assignments can already upload files.
    if (item.TemplateUUID == category::kSSHKey) return Fail("SSH Key item editing in the CLI is not yet supported.");
    QX_TRY(applyAssignments(*api, item));
    QX_TRY(applyFlags(item));

    // From here on the item's own vault counts, since the search may have found the item without
    // --vault.
    local::DecryptedVault vault = QX_TRY(VaultForItems(*api, item.VaultUUID));
    // Passes the one vault as a range of length one. This has to happen before RecordOf, which
    // puts the vault's name into the record.
    QX_TRY(search::NamePersonalVaults(*api, {&vault, 1}));
    // The new version is stored in the item before RecordOf builds the record from it.
    item.ItemVersion = QX_TRY(save(*api, vault, item));

    output::Item record = RecordOf(item, vault);
    Ignore(NameLastEditor(*api, record));  // the edit is saved, whether or not the name can be had
    return PrintItem(deps_, std::move(record), reveal_);
  }

 private:
  // The presence of a pipe decides, not its content. The answer chooses the way of loading in
  // itemToEdit and the treatment of tags in applyFlags, so the two agree.
  bool hasTemplate() const { return templatePath_.IsSet() || deps_.IO().IsInputPiped(); }

  Result<local::DecryptedVaultItem> itemToEdit(velmo::API& api) const {
    if (!hasTemplate()) return search::ItemFromQuery(api, itemQuery_, vaultQuery_.Value());
    // A copy, because this method is const and the record is moved into the merge below.
    output::Item record = input_;
    if (templatePath_.IsSet()) record = QX_TRY(ReadItemTemplate(templatePath_.Value(), "failed to edit item: "));
    return ItemToUpdateFromJSON(api, itemQuery_, vaultQuery_.Value(), std::move(record));
  }

  Status applyAssignments(velmo::API& api, local::DecryptedVaultItem& item) const {
    Result<Assignments> assignments = ParseAssignments(api, assignments_, /*creating=*/false);
    // The item has not been saved at this point, hence the message's last sentence.
    if (!assignments) return Fail("Failed to edit item: {}. Nothing changed.", assignments.error());
    if (generatePassword_.IsChanged) {
      // The check sees only the assignments that the user typed, since the new one is appended
      // after the call returns. It then goes through the same Update as the others.
      assignments->push_back(QX_TRY(ValidateAndGeneratePassword(generatePassword_, item, *assignments)));
    }
    return item.Update(*assignments);
  }

  Status applyFlags(local::DecryptedVaultItem& item) const {
    item.SetTitle(title_.Value());
    if (!autofillURLs_.empty()) {
      // Checked before the statements are parsed, so an item of another category gets this error
      // even if a URL statement is malformed too.
      if (!category::IsLoginOrPassword(item.TemplateUUID)) return ErrNoAutofillURLs;
      QX_TRY(item.UpdateUrl(QX_TRY(input::ParseURLAssignments(autofillURLs_, /*creating=*/false))));
    }
    // Without --tags the item's tags stay as they are. With a template the flag adds to the tags:
    // "a" in the template and --tags b give both. Without one it replaces them, so an item tagged
    // "a" ends up with "b" alone.
    if (const auto& tags = tags_.Value()) hasTemplate() ? item.AppendTags(*tags) : item.SetTags(*tags);
    // favorite_ is false both when the flag is absent and when it is set to false. Asking whether
    // it was given keeps an unrelated edit from clearing the item's favorite mark.
    if (Given("favorite")) item.FaveIndex = favorite_ ? 1 : 0;
    return {};
  }

  // Gives the item's next version.
  Result<uint32_t> save(velmo::API& api, local::DecryptedVault& vault, local::DecryptedVaultItem& item) const {
    // Nothing is sent in a dry run, so the version is predicted: an item at version 7 is previewed
    // as version 8. Validation still runs, and an invalid item fails here without a preview.
    if (dryRun_) {
      QX_TRY(itemvalidator::ValidateVaultItem(item));
      return item.ItemVersion + 1;
    }
    auto reply = QX_TRY(api.Items().Update(vault, item));
    // The reply lists failures by item, so a request that went through can still have failed for
    // this one.
    if (!reply.FailedItems.empty()) return Fail("Couldn't update the item.");
    search::ForgetItem(api, item);  // a pipe may hold another edit of it
    return reply.UpdatedItems[item.UUID];
  }

  // Filled by ReadJSON from the pipe; itemToEdit uses it only if no template path is set.
  output::Item input_;
  std::string itemQuery_;
  std::vector<std::string> assignments_;
  flag::NonEmptyString title_;
  flag::NonEmptyString vaultQuery_;
  flag::NonEmptyString templatePath_;
  flag::Tags tags_;
  std::vector<std::string> autofillURLs_;
  bool dryRun_ = false;
  bool favorite_ = false;
  bool reveal_ = false;
  flag::PasswordGenerationChoices generatePassword_;
};

}  // namespace

void RegisterItemEdit(cli::Command& parent, Dependencies& deps) { Add<itemEditCommand>(parent, deps); }

}  // namespace qx::command
