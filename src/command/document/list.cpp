/*
 * Lists documents, from one vault if --vault names it. Run fetches the items, drops those that the
 * archive filter refuses, turns the rest into partial records and prints them in the format of the
 * global flags.
 */
#include "command/document/document.h"
#include "command/item/flags.h"
#include "command/names.h"
#include "secrets/filters/filters.h"
#include "secrets/search/vault.h"
#include "terminal/flag/text.h"
#include "terminal/input/aliases.h"
#include "terminal/output/document.h"
#include "terminal/qxio/printer.h"
#include "velmo/api/items.h"
#include "velmo/velmo.h"

namespace qx::command {
namespace {

class documentListCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "list",
                 .Aliases = input::CommandAliases("list"),
                 .Short = "Get a list of documents",
                 .Long = "Get a list of documents. Those in the Archive are left out unless you ask for them."};
    cmd.Flags.Add("vault", vaultQuery_, "Only list documents in this `vault`.", {.Names = names::kVault});
    AddIncludeArchiveFlag(cmd.Flags, includeArchive_, "document items");
  }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    // Stays empty without --vault. The fetch below gets a pointer into this optional, or null when
    // no vault was asked for, so it must live until that call returns.
    std::optional<local::DecryptedVault> vault;
    if (vaultQuery_.IsSet()) vault = QX_TRY(search::VaultFromQuery(*api, vaultQuery_.Value()));
    const auto documents = QX_TRY(api->Items().GetAllDocumentItems(vault ? &*vault : nullptr));

    // Archived documents are filtered here, after the fetch. If five come back and two are
    // archived, three are listed, or all five with the flag set.
    const filters::DecryptedVaultItemFilter isListed = filters::ArchiveFilter(includeArchive_);
    std::vector<output::PartialDocument> records;
    for (const local::DecryptedVaultItem& document : documents) {
      if (isListed(document)) records.push_back(output::PartialDocumentFromLocal(document));
    }
    // An empty list is printed too and isn't an error.
    return deps_.Printer().PrintList(records);
  }

 private:
  flag::NonEmptyString vaultQuery_;
  bool includeArchive_ = false;
};

}  // namespace

void RegisterDocumentList(cli::Command& parent, Dependencies& deps) { Add<documentListCommand>(parent, deps); }

}  // namespace qx::command
