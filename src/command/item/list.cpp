#include "command/http_clients.h"
#include "command/item/categories.h"
#include "command/item/flags.h"
#include "command/item/item.h"
#include "command/names.h"
#include "core/errors/errors.h"
#include "secrets/filters/filters.h"
#include "secrets/search/vault.h"
#include "terminal/input/aliases.h"
#include "terminal/output/item_conversion.h"
#include "terminal/qxio/printer.h"
#include "velmo/api/items.h"
#include "velmo/api/vaults.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"(List all items that the account can read, or use flags to filter them. Items in
the Archive are left out unless you ask for them.

Categories are:

)";

constexpr char kExample[] = R"(Get the details of all items with a tag:

	qx item list --tags billing --format json | qx item get -

Get the usernames and passwords of a vault's logins as comma-separated values:

	qx item list --categories Login --vault Office --format json |
		qx item get - --fields username,password --reveal

A tag also selects its nested tags: "billing" lists items tagged "billing/cards".)";

class itemListCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "list",
                 .Aliases = input::CommandAliases("list"),
                 .Short = "List items",
                 .Long = kHelp + CategoryTable(),
                 .Example = kExample};
    cmd.Flags.Add("vault", vaultQuery_, "Only list items in this `vault`.", {.Names = names::kVault});
    cmd.Flags.Add("categories", categories_, "Only list items in these `categories` (comma-separated).");
    cmd.Flags.Add("tags", tags_, "Only list items with these `tags` (comma-separated).");
    cmd.Flags.Add("long", long_, "Output a more detailed item list.");
    cmd.Flags.Add("favorite", favorite_, "Only list favorite items");
    AddIncludeArchiveFlag(cmd.Flags, includeArchive_, "items");
  }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    const std::vector<output::PartialItem> records = QX_TRY(list(*api));
    return deps_.Printer().PrintList(records, long_ ? qxio::Columns::kAll : qxio::Columns::kShort);
  }

 private:
  using Printed = api::ItemAPI::Keep<output::PartialItem>;

  // Each item is filtered, and becomes what is printed of it, as soon as it is opened, so that a large listing is held
  // only as that.
  Result<std::vector<output::PartialItem>> list(velmo::API& api) const {
    // The vault is found first, so that a query that names none fails as such whatever the filters say.
    std::vector<local::DecryptedVault> vaults;
    if (vaultQuery_.empty()) {
      api.Items().SetOverrideHTTPClient(ConcurrencySafeHTTPClient(30, 30s));
      vaults = QX_TRY(api.Vaults().GetAll());
      QX_TRY(search::NamePersonalVaults(api, vaults));
    } else {
      vaults.push_back(QX_TRY(search::VaultFromQuery(api, vaultQuery_)));
    }
    const std::vector<filters::DecryptedVaultItemFilter> chosen = QX_TRY(chosenFilters(api));
    const Printed printed = [&](const local::DecryptedVaultItem& item) -> std::optional<output::PartialItem> {
      if (!filters::KeptByAll(item, chosen)) return std::nullopt;
      return output::PartialItemFromLocal(item);
    };
    // Each item carries the name of its vault as given above.
    if (!vaultQuery_.empty()) return api.Items().MapFromVault(vaults[0], printed);
    Result<std::vector<output::PartialItem>> records = api.Items().MapFromVaults(vaults, printed);
    if (!records) return errors::Wrap(records.error(), "failed to get all items from all vaults");
    return records;
  }

  Result<std::vector<filters::DecryptedVaultItemFilter>> chosenFilters(velmo::API& api) const {
    std::vector chosen = {filters::ArchiveFilter(includeArchive_)};
    if (!tags_.empty()) chosen.push_back(filters::TagsFilter(tags_));
    if (!categories_.empty()) {
      const model::Templates templates = QX_TRY(FetchSupportedTemplates(api));
      chosen.push_back(QX_TRY(filters::CategoriesFilter(categories_, templates)));
    }
    if (favorite_) chosen.push_back(filters::FavoritesFilter);
    return chosen;
  }

  std::string vaultQuery_;
  std::vector<std::string> categories_;
  std::vector<std::string> tags_;
  bool includeArchive_ = false;
  bool long_ = false;
  bool favorite_ = false;
};

}  // namespace

void RegisterItemList(cli::Command& parent, Dependencies& deps) { Add<itemListCommand>(parent, deps); }

}  // namespace qx::command
