#include <map>

#include "command/http_clients.h"
#include "command/item/categories.h"
#include "command/item/flags.h"
#include "command/item/item.h"
#include "secrets/filters/filters.h"
#include "secrets/search/vault.h"
#include "terminal/input/aliases.h"
#include "terminal/output/item_conversion.h"
#include "terminal/qxio/printer.h"
#include "velmo/api/account.h"
#include "velmo/api/items.h"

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
    cmd.Flags.Add("vault", vaultQuery_, "Only list items in this `vault`.");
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
  Result<std::vector<output::PartialItem>> list(velmo::API& api) const {
    auto [items, vaults] = QX_TRY(vaultQuery_.empty() ? ofAccount(api) : ofVault(api));
    items = filters::FilterDecryptedVaultItems(std::move(items), QX_TRY(chosenFilters(api)));

    std::map<std::string_view, std::string_view> vaultNames;
    for (const local::DecryptedVault& vault : vaults) vaultNames[vault.UUID] = vault.Attrs.Name;
    std::vector<output::PartialItem> records;
    records.reserve(items.size());
    for (const local::DecryptedVaultItem& item : items) {
      records.emplace_back(output::PartialItemFromLocal(item)).Vault.Name = vaultNames[item.VaultUUID];
    }
    return records;
  }

  static Result<api::ItemsAndVaults> ofAccount(velmo::API& api) {
    api.Items().SetOverrideHTTPClient(ConcurrencySafeHTTPClient(30, 30s));
    api::ItemsAndVaults all = QX_TRY(api.Items().GetAllItemsAndVaults());
    const model::Account account = QX_TRY(api.Account().GetInfo({model::account_attr::kTier}));
    for (local::DecryptedVault& vault : all.Vaults) vault.UpdateVaultDisplayName(account.Type);
    return all;
  }

  Result<api::ItemsAndVaults> ofVault(velmo::API& api) const {
    const local::DecryptedVault vault = QX_TRY(search::VaultFromQuery(api, vaultQuery_));
    return api::ItemsAndVaults{QX_TRY(api.Items().GetAllFromVault(vault)), {vault}};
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
