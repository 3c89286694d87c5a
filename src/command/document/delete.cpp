/*
 * Deletes or archives one document found by name or ID. The query comes from the argument or from
 * piped input; Validate rejects an empty target, and Run looks the item up, checks that it is a
 * document and only then removes it.
 */
#include "command/document/document.h"
#include "command/names.h"
#include "command/query.h"
#include "records/decryptedvaultitem/category.h"
#include "secrets/search/item.h"
#include "terminal/flag/text.h"
#include "terminal/input/aliases.h"
#include "velmo/api/items.h"
#include "velmo/velmo.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"(Delete a document item, or move it to the Archive with --archive.

To delete several documents, pipe in one name or ID per line, or a list or array
of JSON objects that each have an "id" key.)";

constexpr char kExample[] = R"(Delete a document:

	qx document delete "Office lease"

Move a document to the Archive:

	qx document delete "Office lease" --archive)";

class documentDeleteCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "delete",
                 .Aliases = input::CommandAliases("delete"),
                 .Short = "Delete or archive a document item",
                 .Long = kHelp,
                 .Example = kExample};
    cmd.Flags.Add("archive", archive_, "Move the document to the Archive.");
    cmd.Flags.Add("vault", vaultQuery_, "Delete the document in this `vault`.", {.Names = names::kVault});
    Bind(Arg(query_, {.Use = "[{ <itemName> | <itemID> | - }]", .Optional = true, .Names = names::kItem}));
    HandlePipedInput(*this);
  }

  // Ties the "id" key of a piped JSON object to the same field as the argument. {"id": "Office
  // lease"} therefore sets query_ to Office lease, and the search accepts a name there as well as
  // an ID.
  static void Describe(auto& self, auto& field) { field("id", self.query_); }

  // Piped input has been read by now. If it named nothing, the query would match a document titled "" or "-".
  Status Validate() override { return RequireDocument(NamesTarget(deps_.IO(), query_) ? query_ : ""); }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    auto item = QX_TRY(search::ItemFromQuery(*api, query_, vaultQuery_.Value()));
    // The search isn't limited to documents, so without this check a login or other item that
    // matches the query would be deleted by a document command.
    if (item.TemplateUUID != category::kDocument) {
      return Fail("Nothing to do. The item you requested ({}) is not a document.", Quote(query_));
    }
    // The item is moved into the call and must not be used after it. Its Status becomes the
    // command's own, and nothing is printed here on success.
    return api->Items().Delete(std::move(item), archive_ ? api::Deletion::kArchive : api::Deletion::kDelete);
  }

 private:
  std::string query_;
  flag::NonEmptyString vaultQuery_;
  bool archive_ = false;
};

}  // namespace

void RegisterDocumentDelete(cli::Command& parent, Dependencies& deps) { Add<documentDeleteCommand>(parent, deps); }

}  // namespace qx::command
