/*
 * Replaces a document's file and, if asked, its title and tags. The new content is uploaded first,
 * its attributes are merged with the old details, and then the whole item is saved. An error
 * before the save leaves the item pointing at its old file.
 */
#include "base/text/quote.h"
#include "base/text/unicode.h"
#include "command/document/document.h"
#include "command/document/source.h"
#include "command/item/saving.h"
#include "command/names.h"
#include "platform/http/transport.h"
#include "secrets/search/item.h"
#include "velmo/api/items.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"(Edit a document item: replace its file, and change its title or tags.

To read the new content from standard input, give a hyphen (-) in place of the
file. It keeps its file name unless you set another with --file-name.)";

constexpr char kExample[] = R"(Replace a document's file:

	qx document edit "Office lease" ./lease-renewed.pdf)";

class documentEditCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "edit", .Short = "Edit a document item", .Long = kHelp, .Example = kExample};
    cmd.Flags.Add("title", title_, "Set the document item's `title`.");
    cmd.Flags.Add("vault", vaultQuery_, "Look up document in this `vault`.", {.Names = names::kVault});
    cmd.Flags.Add("tags", tags_,
                  "Set the tags to the specified (comma-separated) values. An empty value removes all tags.");
    source_.AddFlag(cmd.Flags);
    Bind(Arg(query_, {.Use = "{ <itemName> | <itemID> }", .Names = names::kItem}), source_.PathArg());
  }

  Status Validate() override {
    // The query is checked first, so a blank one is reported before any complaint about missing
    // piped content.
    QX_TRY(RequireDocument(query_));
    return source_.Validate(deps_.IO());
  }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    local::DecryptedVaultItem item = QX_TRY(search::DocumentFromQuery(*api, query_, vaultQuery_.Value()));
    // A copy, because item.Details is overwritten below while the old values are still needed for
    // the name, the ID check and the merge. An item without details gives empty ones.
    const auto details = item.Details.value_or(decryptedvaultitem::ItemDetails());

    // The old file name serves only piped content without --file-name. With lease.pdf stored,
    // piped bytes stay lease.pdf, while the path ./lease-renewed.pdf uploads as lease-renewed.pdf.
    auto file = QX_TRY(source_.Upload(*api, deps_.IO(), details.Document ? details.Document->FileName : ""));
    // The service gives each upload a new ID: the document's own is that of an earlier upload's reply, given again,
    // and naming it under the new key would leave the document unopenable.
    if (details.Document && text::EqualFold(file.DocumentID, details.Document->DocumentID)) {
      return http::InDoubt(
          Fail("the service answered the upload with the ID of the file that the document has "
               "already, {}",
               Quote(file.DocumentID)));
    }
    // This moves file away, so the ID comparison above has to come first.
    item.Details = QX_TRY(decryptedvaultitem::MergeDocumentItemDetails(std::move(file), details));
    item.SetTitle(title_.Value());
    // Without --tags the item keeps its tags; an empty value is still a value, so it replaces them
    // with none.
    if (const auto& tags = tags_.Value()) item.SetTags(*tags);

    // The vault comes from the item found and not from --vault, which may be absent.
    const local::DecryptedVault vault = QX_TRY(VaultForItems(*api, item.VaultUUID));
    // There are two outcomes to pass on: QX_TRY returns a failure of the save itself, and
    // CheckWritten then judges the result that it gave back.
    return api::CheckWritten(QX_TRY(SaveWithRetry(*api, vault, item, Save::kUpdate)));
  }

 private:
  std::string query_;
  DocumentSource source_;
  flag::NonEmptyString title_;
  flag::NonEmptyString vaultQuery_;
  flag::Tags tags_;
};

}  // namespace

void RegisterDocumentEdit(cli::Command& parent, Dependencies& deps) { Add<documentEditCommand>(parent, deps); }

}  // namespace qx::command
