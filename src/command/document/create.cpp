/*
 * Creates a document item in two steps: the content is uploaded first, then an item that carries
 * the returned file attributes is created in the chosen vault. Validate checks the source before
 * Run signs in. On success only a short JSON receipt goes to standard output.
 */
#include "command/document/document.h"
#include "command/document/source.h"
#include "command/item/saving.h"
#include "command/names.h"
#include "records/decryptedvaultitem/category.h"
#include "secrets/search/vault.h"
#include "terminal/output/write.h"
#include "velmo/api/vaults.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"(Create a document item from a file, and print the new item's ID as JSON.

To read the content from standard input, give a hyphen (-) in place of the file,
and name the file with --file-name.

The document is saved in your Personal, Private, or Employee vault unless you
choose another with --vault.)";

constexpr char kExample[] = R"(Create a document from a file:

	qx document create ./lease.pdf --title "Office lease"

Create a document from standard input:

	tar -cz certs | qx document create - --title Certificates --file-name certs.tar.gz)";

class documentCreateCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "create", .Short = "Create a document item", .Long = kHelp, .Example = kExample};
    cmd.Flags.Add("title", title_, "Set the document item's `title`.");
    cmd.Flags.Add("vault", vaultQuery_,
                  "Save the document in this `vault`. Default: Private, Personal, or Employee, depending on your "
                  "account type.",
                  {.Names = names::kVault});
    cmd.Flags.Add("tags", tags_, "Set the tags to the specified (comma-separated) values.");
    source_.AddFlag(cmd.Flags);
    Bind(source_.PathArg());
  }

  // A hyphen or a missing path means standard input, so a bare "qx document create" with nothing
  // piped in fails here.
  Status Validate() override { return source_.Validate(deps_.IO()); }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    // The vault is settled before the upload, so a wrong --vault fails before any content is sent.
    const local::DecryptedVault vault = QX_TRY(selectVault(*api));

    auto details = decryptedvaultitem::ItemDetails::Make(decryptedvaultitem::DetailsFamily::kDocument);
    // The last argument names piped content when --file-name is absent; a file given by path goes
    // by its own base name.
    details.Document = QX_TRY(source_.Upload(*api, deps_.IO(), "untitled-file"));
    // Without --title the item takes the file name of the upload. This has to come before details
    // is moved into the new item below.
    if (!title_.IsSet()) QX_TRY(title_.Set(details.Document->FileName));
    auto item = QX_TRY(local::NewDecryptedVaultItem(vault.UUID, category::kDocument, std::move(details)));
    item.SetTitle(title_.Value());
    if (const auto& tags = tags_.Value()) item.SetTags(*tags);
    QX_TRY(CreateItemOnServer(*api, vault, item));

    // The receipt copies only the IDs and times, so the title, tags and file attributes aren't
    // echoed.
    const local::DecryptedVaultItem receipt{
        .UUID = item.UUID, .CreatedAt = item.CreatedAt, .UpdatedAt = item.UpdatedAt, .VaultUUID = item.VaultUUID};
    qxio::SafeWriter out = deps_.IO().Stdout();
    return output::Writeln(out, deps_.Flags.Encoding, json::Encode(receipt));
  }

 private:
  Result<local::DecryptedVault> selectVault(velmo::API& api) const {
    if (vaultQuery_.IsSet()) return search::VaultFromQuery(api, vaultQuery_.Value());
    // The list of vaults is fetched only when --vault is absent, and finding no personal vault in
    // it is an error rather than a fallback to some other vault.
    if (auto personal = FirstPersonalVault(QX_TRY(api.Vaults().GetAll()))) return *std::move(personal);
    return Fail("No Personal, Private, or Employee vault found.");
  }

  DocumentSource source_;
  flag::NonEmptyString title_;
  flag::NonEmptyString vaultQuery_;
  flag::Tags tags_;
};

}  // namespace

void RegisterDocumentCreate(cli::Command& parent, Dependencies& deps) { Add<documentCreateCommand>(parent, deps); }

}  // namespace qx::command
