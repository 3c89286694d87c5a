/*
 * Fetches one item and prints it whole, in part, or as a link. Run refuses conflicting flags
 * before it fetches, then takes the first output that applies. Autofill URLs and one-time
 * passwords are printed from the item as fetched; other outputs first go through prepare, which
 * adds references and, outside JSON, names the last editor and conceals values. The client is
 * either a session client or a connect client, and checkSource limits the latter to what works
 * without a session.
 */
#include <algorithm>

#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "command/errors.h"
#include "command/item/display.h"
#include "command/item/flags.h"
#include "command/item/item.h"
#include "command/names.h"
#include "core/service_account/token.h"
#include "core/uuid/uuid.h"
#include "secrets/client/velmo_client.h"
#include "secrets/refsyntax/reference.h"
#include "terminal/flag/text.h"
#include "terminal/input/url_assignment.h"
#include "terminal/output/item_printer.h"
#include "terminal/qxio/printer.h"
#include "terminal/validator/validator.h"
#include "velmo/velmo.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"(Get an item's details. Specify the item by its name, ID, or sharing link.

When several items have the same name, or to make fewer requests, use the item's
ID or name its vault with --vault. To read a single field, use 'qx read'.

A service account must name the vault, with --vault or in piped input.

To get several items, pipe in one name, ID or link per line, or a list or array
of JSON objects that each have an "id" key.)";

constexpr char kExample[] = R"(Get the details of all items with a tag:

	qx item list --tags billing --format json | qx item get -

Get two fields as comma-separated values, or as JSON:

	qx item get Router --fields label=username,label=password --reveal
	qx item get Router --fields label=username,label=password --format json

Get all fields of a type:

	qx item get Router --fields type=concealed

Get the current one-time password:

	qx item get Router --otp

Get a link that opens the item in the Torvane apps:

	qx item get Router --vault Office --share-link)";

constexpr std::string_view kByType = "type=";

// Tells whether the flag and the piped vault can mean the same vault. Two short UUIDs are compared
// directly; otherwise the flag is compared with the piped name. "Office" thus agrees with a vault
// named "Office" and conflicts with one named "Home". A piped vault without a name passes, as
// there is nothing to compare.
bool checkPipedVaultMatchesFlag(std::string_view flag, const output::ItemVault& piped) {
  if (flag.empty()) return true;
  if (uuid::IsShort(flag) && uuid::IsShort(piped.ID)) return flag == piped.ID;
  return piped.Name.empty() || piped.Name == flag;
}

Error notTogether(std::string_view first, std::string_view second) {
  return Fail("cannot use {} and {} together. Include only one of the aforementioned flags", first, second);
}

std::string quotedName(const output::Item& item) { return Quote(item.Title.empty() ? item.ID : item.Title); }

Result<std::string> getOTPCode(const output::Item& item) {
  for (const output::ItemField& field : item.Fields) {
    // The first OTP field that has a code wins. One without a code is passed over, so it can't
    // hide a later field that has one.
    if (field.Type == "OTP" && !field.TOTP.empty()) return field.TOTP;
  }
  return Fail("item {} doesn't contain any OTP-type fields", quotedName(item));
}

// What --fields asks for: one of the lists is empty.
struct FieldSelection {
  std::vector<std::string> Types;
  std::vector<input::FieldReference> Labels;
};

Result<FieldSelection> parseFieldSelection(const std::vector<std::string>& specifications) {
  std::vector<std::string> types;
  std::vector<std::string> labels;
  for (const std::string& specification : specifications) {
    // Whatever doesn't start with "type=" is taken as a label, so "label=username" and plain
    // "username" both ask for username.
    specification.starts_with(kByType) ? types.emplace_back(text::TrimPrefix(specification, kByType))
                                       : labels.emplace_back(text::TrimPrefix(specification, "label="));
  }
  if (!types.empty() && !labels.empty()) {
    return Fail("cannot get fields by type and label at the same time. Filter by label or type separately");
  }
  auto references = QX_TRY(input::ParseFieldReferences(labels));
  // Without --fields both lists are empty, and Run then goes on to print a link or the whole item.
  return FieldSelection{std::move(types), std::move(references)};
}

Result<std::vector<output::ItemField>> filterFields(const output::Item& item, const std::vector<std::string>& types) {
  std::vector<output::ItemField> fields = item.Fields;
  // Removes the fields that match none of the types, so the rest keep the item's order and not
  // that of the flag. Case is ignored: "concealed" finds a field of type CONCEALED.
  std::erase_if(fields, [&](const output::ItemField& field) {
    return std::ranges::none_of(types, [&](const std::string& type) { return text::EqualFold(field.Type, type); });
  });
  // No match is an error, so a successful result holds at least one field.
  if (!fields.empty()) return fields;

  std::vector<std::string> quoted;
  quoted.reserve(types.size());
  for (const std::string& type : types) quoted.push_back(Quote(type));
  return Fail("item {} doesn't have any fields of the following types: {}", quotedName(item), text::Join(quoted, ", "));
}

// Only for a client that is not Zivizer's.
Result<std::shared_ptr<velmo::API>> sessionOf(client::Client& client) {
  // The cast has no check at run time and relies on the order in Run. checkSource turns a connect
  // client away unless the format is JSON and --share-link is absent, and prepare returns before
  // it asks for a session when the format is JSON.
  return static_cast<client::VelmoClient&>(client).API();
}

class itemGetCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    constexpr char kFieldsUsage[] =
        "Return data from specific fields. Use 'label=' to get the field by name or 'type=' to filter fields by type. "
        "Specify multiple in a comma-separated list.";
    constexpr char kOTPUsage[] = "Output the primary one-time password for this item.";

    cmd.About = {.Use = "get", .Short = "Get an item's details", .Long = kHelp, .Example = kExample};
    cmd.Flags.Add("vault", vaultQuery_, "Look for the item in this vault.", {.Names = names::kVault});
    cmd.Flags.Add("share-link", shareLink_, "Get a shareable link for the item.");
    cmd.Flags.Add("fields", fields_, kFieldsUsage);
    cmd.Flags.Add("field", fields_, kFieldsUsage, {.Hidden = true});
    cmd.Flags.Add("otp", otp_, kOTPUsage);
    cmd.Flags.Add("totp", otp_, kOTPUsage, {.Hidden = true});
    AddIncludeArchiveFlag(cmd.Flags, includeArchive_, "items");
    AddRevealFlag(cmd.Flags, reveal_);
    AddAutofillURLsFlag(cmd.Flags, autofillURLs_,
                        "Get autofill URLs by field label. Duplicate labels return an error.");
    Bind(Arg(itemQuery_, kPipeableItemArg));
    HandlePipedInput(*this);
  }

  static void Describe(auto& self, auto& field) {
    field("id", self.itemQuery_);
    field("vault", self.pipedVault_);
  }

  Status Validate() override { return RequireItemOrPipe(deps_.IO(), itemQuery_); }

  Status Run() override {
    const std::unique_ptr<client::Client> client = deps_.NewClient();
    // The checks and the parsing of --fields come before fetch, so a bad combination of flags
    // fails without a request for the item.
    QX_TRY(checkSource(client->IsConnectClient()));
    QX_TRY(checkSelection());
    const FieldSelection selection = QX_TRY(parseFieldSelection(fields_));

    output::Item item = QX_TRY(fetch(*client));
    // URLs and codes need neither references nor the editor's name, so these two outputs leave
    // before prepare. They also print their values whether or not --reveal is set.
    if (!autofillURLs_.empty()) return printURLs(item);
    if (otp_) return deps_.Printer().Print(QX_TRY(getOTPCode(item)));

    QX_TRY(prepare(*client, item));
    // The order settles which output wins when flags are combined: fields by type come before the
    // link, and the link comes before fields by label.
    if (!selection.Types.empty()) return printOneOrMany(QX_TRY(filterFields(item, selection.Types)));
    if (shareLink_) return printLink(*QX_TRY(sessionOf(*client)), item);
    if (!selection.Labels.empty()) return printFields(item, selection.Labels);
    return deps_.Printer().Print(item);
  }

 private:
  bool isJSON() const { return deps_.Flags.Format == qxio::kFormatJSON; }

  Status checkSource(bool connect) const {
    if (connect && includeArchive_) return Fail("Zivizer does not support the retrieval of archived items.");
    if (connect && !isJSON()) return ErrConnectJSONOnly;
    if (connect && shareLink_) return Fail("cannot use --share-link flag when fetching items from Zivizer");
    // Naming the vault both ways is accepted as long as the two agree.
    if (!checkPipedVaultMatchesFlag(vaultQuery_.Value(), pipedVault_)) {
      return Fail(
          "cannot use the --vault flag while also piping vault details via stdin. Specify the vault using only on of "
          "these methods");
    }
    // Only the flag counts here; a piped vault doesn't meet this requirement.
    if (connect && !vaultQuery_.IsSet()) {
      return Fail(
          "When using Torvane CLI with Zivizer, a vault has to be specified. Retry the command adding the `--vault "
          "<vault-query>` flag.");
    }
    return {};
  }

  // Run stops at the first output that applies, so without these checks one of two conflicting
  // flags would be ignored without a word. For example, --otp with --fields would print just the
  // code.
  Status checkSelection() const {
    if (otp_ && !fields_.empty()) return notTogether("'--otp'", "'--fields'");
    if (otp_ && !autofillURLs_.empty()) return notTogether("'--otp'", "'--autofill-urls'");
    if (otp_ && shareLink_) return notTogether("'--otp'", "'--share-link'");
    // The one-time password is printed as bare text and not as a record, so JSON users are sent to
    // --fields.
    if (otp_ && isJSON()) {
      return Fail(
          "cannot use '--otp' with the json format. To query OTP-type fields using json, use 'qx item get ITEM "
          "--format json --field type=otp'");
    }
    if (!fields_.empty() && !autofillURLs_.empty()) return notTogether("'--autofill-urls'", "'--fields' flags");
    return {};
  }

  Result<output::Item> fetch(client::Client& client) const {
    // The flag goes before the pipe. Of a piped vault only the ID is used, so one that carries
    // just a name counts as no vault, and a service account then gets the error below.
    const std::string& vault = vaultQuery_.IsSet() ? vaultQuery_.Value() : pipedVault_.ID;
    if (vault.empty() && service_account::IsServiceAccountTokenSet()) {
      return Fail(
          "a vault query must be provided when this command is called by a service account. Please specify one either "
          "through the --vault flag or through piped input");
    }
    // A pipe may have brought no item, and the empty query would match any item without a title.
    QX_TRY(validator::RequireQuery("<item>", itemQuery_));
    return client.GetItem(vault, itemQuery_, includeArchive_);
  }

  // Completes the fetched item for printing, in an order that matters: the references come first
  // because the OpenSSH value extends the key field's own reference. JSON leaves halfway, with
  // neither the editor's name nor concealed values, and so makes no use of a session.
  Status prepare(client::Client& client, output::Item& item) const {
    refsyntax::GenerateReferences(item);
    if (item.Category == "SSH_KEY") QX_TRY(IntroduceOpenSSHValue(item, reveal_, deps_.Flags.Format));
    if (isJSON()) return {};
    QX_TRY(NameLastEditor(*QX_TRY(sessionOf(client)), item));
    if (!reveal_) item.HideConcealedFields();
    return {};
  }

  template <class Record>
  Status printOneOrMany(const std::vector<Record>& records) const {
    // A single record is printed by itself and not as a list of one, so the shape of JSON output
    // depends on the count: one selected field gives an object, two give an array.
    return records.size() == 1 ? deps_.Printer().Print(records.front()) : deps_.Printer().Print(records);
  }

  Status printURLs(const output::Item& item) const {
    if (item.Category != "LOGIN" && item.Category != "PASSWORD") return ErrNoAutofillURLs;
    // Each value of the flag becomes a reference to a URL by its label.
    const std::vector<input::URLReference> labels(autofillURLs_.begin(), autofillURLs_.end());
    return printOneOrMany(QX_TRY(item.SelectURLs(labels)));
  }

  Status printLink(velmo::API& api, const output::Item& item) const {
    return output::ShareLinkPrinter{api.Account(), api.ServerURL(), deps_.IO().Stdout(), deps_.Flags.Encoding}.Write(
        item);
  }

  Status printFields(const output::Item& item, const std::vector<input::FieldReference>& labels) const {
    // For JSON the chosen fields are picked here and printed as records. In other formats the
    // printer gets the whole item together with the labels.
    if (isJSON()) return printOneOrMany(QX_TRY(item.Select(labels)));
    return output::ItemPrinter{deps_.IO().Stdout(), deps_.Flags.Format, labels, deps_.Flags.Encoding}.Write(item);
  }

  std::string itemQuery_;
  // Kept apart from vaultQuery_ so that checkSource can compare what the pipe and the flag say.
  output::ItemVault pipedVault_;
  flag::NonEmptyString vaultQuery_;
  std::vector<std::string> fields_;
  std::vector<std::string> autofillURLs_;
  bool shareLink_ = false;
  bool includeArchive_ = false;
  bool otp_ = false;
  bool reveal_ = false;
};

}  // namespace

void RegisterItemGet(cli::Command& parent, Dependencies& deps) { Add<itemGetCommand>(parent, deps); }

}  // namespace qx::command
