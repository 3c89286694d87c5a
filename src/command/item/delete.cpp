/*
 * Resolves a query from the argument or the pipe to an item and asks the service to delete or
 * archive it, as --archive decides. Register binds flags and argument to the same members that
 * Describe offers to a piped element, so Run works alike for both sources. Validate only makes
 * sure that a query can come from somewhere; Run checks the query itself before it searches.
 */
#include "command/item/flags.h"
#include "command/item/item.h"
#include "command/names.h"
#include "secrets/search/item.h"
#include "terminal/input/aliases.h"
#include "terminal/output/item.h"
#include "velmo/api/items.h"
#include "velmo/velmo.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"(Delete an item. Specify it by its name, ID, or sharing link.

A deleted item stays in Recently Deleted for 30 days, where the Torvane apps can
restore it or delete it for good. Use --archive to move it to the Archive instead.

To delete several items, pipe in one name, ID or link per line, or a list or
array of JSON objects that each have an "id" key.)";

constexpr char kExample[] = R"(Delete an item:

	qx item delete "Old router"

Archive all items with a tag:

	qx item list --tags retired --format json | qx item delete - --archive)";

class itemDeleteCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "delete",
                 .Aliases = input::CommandAliases("delete"),
                 .Short = "Delete or archive an item",
                 .Long = kHelp,
                 .Example = kExample};
    cmd.Flags.Add("archive", archive_, "Move the item to the Archive.");
    // The flag's text lands in the ID of the vault, the one part of vault_ that Run passes to the
    // search.
    cmd.Flags.Add("vault", vault_.ID, "Look for the item in this vault.", {.Names = names::kVault});
    Bind(Arg(itemQuery_, kPipeableItemArg));
    HandlePipedInput(*this);
  }

  static void Describe(auto& self, auto& field) {
    field("id", self.itemQuery_);
    field("vault", self.vault_);
  }

  Status Validate() override { return RequireItemOrPipe(deps_.IO(), itemQuery_); }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    // Validate lets an empty query through while input is piped. Here the query has to name
    // something, or the search could pick an item for deletion that nobody asked for.
    QX_TRY(RequireItemToChange(deps_.IO(), itemQuery_));
    auto item = QX_TRY(search::ItemFromQuery(*api, itemQuery_, vault_.ID));
    return api->Items().Delete(std::move(item), archive_ ? api::Deletion::kArchive : api::Deletion::kDelete);
  }

 private:
  std::string itemQuery_;
  output::ItemVault vault_;
  bool archive_ = false;
};

}  // namespace

void RegisterItemDelete(cli::Command& parent, Dependencies& deps) { Add<itemDeleteCommand>(parent, deps); }

}  // namespace qx::command
