#include "secrets/search/item.h"

#include <memory>

#include "base/list/list.h"
#include "base/log/log.h"
#include "base/task/pool.h"
#include "base/text/quote.h"
#include "core/errors/errors.h"
#include "core/uuid/uuid.h"
#include "records/decryptedvaultitem/category.h"
#include "records/model/item_link.h"
#include "secrets/search/errors.h"
#include "secrets/search/listing.h"
#include "secrets/search/query_cache.h"
#include "secrets/search/vault.h"
#include "state/cache/cache.h"
#include "velmo/api/account.h"
#include "velmo/api/items.h"
#include "velmo/api/vaults.h"
#include "velmo/request/object.h"

namespace qx::search {
namespace {

using local::DecryptedVault;
using Item = local::DecryptedVaultItem;
using Vaults = std::vector<DecryptedVault>;
namespace item_state = model::item_state;

// An entry of a vault's listing, which it keeps alive.
struct Match {
  std::shared_ptr<const local::Listed> Listed;
  const DecryptedVault* Vault;
};

Result<Item> cachedItem(velmo::API& api, std::string_view vaultUUID, std::string_view itemUUID, const auto& load) {
  const auto key = [&](auto& account, auto& user) { return cache::ItemKey(itemUUID, vaultUUID, account, user); };
  return internal::Cached<Item>(api, key, load);
}

// Opened once a process, so that a run's references by title share it.
Result<std::shared_ptr<const Listing>> listingOf(velmo::API& api, const DecryptedVault& vault) {
  using Shared = std::shared_ptr<const Listing>;
  const auto key = [&](auto& account, auto& user) { return cache::VaultItemsKey(vault.UUID, account, user); };
  return internal::Cached<Shared>(api, key, [&]() -> Result<Shared> {
    return std::make_shared<const Listing>(QX_TRY(api.Items().GetKeysFromVault(vault)));
  });
}

// What one pass over a vault's listing kept: the items that matched one query.
using Kept = std::shared_ptr<const std::vector<local::Listed>>;
// Marks a vault that a lookup of this process has passed over.
struct LookedIn {};

std::vector<Match> matchesOf(const Kept& kept, const DecryptedVault& vault) {
  std::vector<Match> matches;
  for (const local::Listed& item : *kept) matches.push_back({.Listed = {kept, &item}, .Vault = &vault});
  return matches;
}

// A single lookup keeps of the listing only what matches, and the process remembers that as it would the listing, so
// that the same lookup again finds the same items. A second lookup in the vault opens the whole listing, and keeps it
// with its index, as more may follow; so does one of many.
Result<std::vector<Match>> listMatchingItemsInVault(velmo::API& api, std::string_view query,
                                                    const DecryptedVault& vault, Lookups expected) {
  const std::optional<internal::Identity> identity = internal::SessionIdentity(api);
  cache::InMemory& memo = internal::QueryCache();
  const std::string key =
      identity ? cache::VaultItemsKey(vault.UUID, identity->AccountUUID, identity->UserUUID) : std::string();
  const std::string matchedKey = key + "_" + std::string(query);
  if (const std::optional<Kept> kept = identity ? memo.Get<Kept>(matchedKey) : std::nullopt) {
    return matchesOf(*kept, vault);
  }
  const bool whole = expected == Lookups::kMany ||
                     (identity && (memo.Get<std::shared_ptr<const Listing>>(key) || memo.Get<LookedIn>(key)));
  if (whole) {
    const auto listing = QX_TRY(listingOf(api, vault));
    std::vector<Match> matches;
    for (const local::Listed* item : listing->Matching(query)) {
      matches.push_back({.Listed = {listing, item}, .Vault = &vault});
    }
    return matches;
  }
  const auto load = [&]() -> Result<Kept> {
    return std::make_shared<const std::vector<local::Listed>>(
        QX_TRY(api.Items().GetKeysFromVault(vault, [&](const local::Listed& item) { return item.Match(query); })));
  };
  const Kept kept =
      identity ? QX_TRY(memo.Get<Kept>(matchedKey, [&](std::string&) { return load(); })) : QX_TRY(load());
  if (identity) Ignore(memo.Get<LookedIn>(key, [](std::string&) -> Result<LookedIn> { return LookedIn{}; }));
  return matchesOf(kept, vault);
}

Result<std::vector<Match>> listMatchingItemsInVaults(velmo::API& api, std::string_view query, const Vaults& vaults) {
  const auto search = [&](const DecryptedVault& vault) -> Result<std::vector<Match>> {
    if (!vault.AllowsReadAccess()) return std::vector<Match>();
    auto matches = listMatchingItemsInVault(api, query, vault, Lookups::kOne);
    if (!matches && api::IsOutOfReach(matches.error())) return std::vector<Match>();
    return matches;
  };
  const auto byVault = task::Map(vaults, task::kRequestWorkers, search);
  if (!byVault) return errors::Wrap(byVault.error(), "failed to listMatchingItemsInVault");

  std::vector<Match> matches;
  for (const std::vector<Match>& some : *byVault) matches.insert(matches.end(), some.begin(), some.end());
  if (matches.empty())
    return Fail("{} isn't an item. Specify the item with its UUID, name, or domain.", QuoteStart(query));
  return matches;
}

// One line of an ambiguity message, with what to type in order to get that item.
Result<std::string> candidateLine(velmo::API& api, std::string_view title, std::string_view vaultUUID,
                                  std::string_view choice) {
  const DecryptedVault vault = QX_TRY(VaultFromQuery(api, vaultUUID));
  return fmt::format("\t* for the item {} in vault {}: {}\n", Quote(title), vault.Attrs.Name, choice);
}

Error multipleItemsMatch(velmo::API& api, const std::vector<Match>& matches, std::string_view query) {
  std::string lines;
  for (const Match& match : matches) {
    lines += QX_TRY(candidateLine(api, match.Listed->Title, match.Vault->UUID, match.Listed->UUID));
  }
  return Fail("More than one item matches {}. Try again and specify the item by its ID: \n{}", QuoteStart(query),
              lines);
}

Error multipleItemsMatchByUUID(velmo::API& api, const std::vector<std::optional<Item>>& items, std::string_view uuid) {
  std::string lines;
  for (const auto& item : items) {
    lines += QX_TRY(candidateLine(api, item->Overview.Title, item->VaultUUID, "--vault " + item->VaultUUID));
  }
  return Fail("More than one item with ID {} exist. Try again and specify the item's vault: \n{}", Quote(uuid), lines);
}

Result<Item> itemInVault(velmo::API& api, const DecryptedVault& vault, std::string_view uuid) {
  if (!vault.AllowsReadAccess()) return Fail("User does not have read access to vault {}", vault.Attrs.Name);
  return cachedItem(api, vault.UUID, uuid, [&] { return api.Items().GetByVaultAndUUID(vault, uuid); });
}

Result<std::optional<Item>> unlessNotFound(Result<Item> item) {
  if (errors::Is(item, errors::kNotFound)) return std::nullopt;
  return QX_TRY(std::move(item));
}

bool isKnownToLack(cache::Cache& cache, std::string_view vaultUUID, std::string_view itemUUID) {
  const auto listing = cache.VaultItems(vaultUUID);
  return listing && !list::Contains(listing->Items, itemUUID, &model::VaultItem::UUID);
}

// Only a vault that has the item is fetched and opened. One that the user may only manage refuses to say.
Result<std::optional<Item>> probeVault(velmo::API& api, std::string_view vaultUUID, std::string_view itemUUID) {
  Result<Item> item = cachedItem(api, vaultUUID, itemUUID, [&]() -> Result<Item> {
    const model::VaultItem encrypted = QX_TRY(api.Items().GetByUUIDEncrypted(vaultUUID, itemUUID));
    return QX_TRY(VaultFromQuery(api, vaultUUID)).DecryptVaultItem(encrypted);
  });
  if (errors::Is(item, errors::kForbidden)) return std::nullopt;
  return unlessNotFound(std::move(item));
}

Result<std::optional<Item>> itemInAnyVault(velmo::API& api, std::string_view uuid) {
  const std::string user = internal::SessionIdentity(api).value_or(internal::Identity()).UserUUID;
  const cache::OverviewPtr overview = QX_TRY(cache::Overview(user, [&] { return api.Account().Overview(); }));
  const std::shared_ptr<cache::Cache> cache = cache::DefaultCache(user);
  if (!cache) log::Debug("item search: default cache unavailable, querying vaults directly");

  const auto probe = [&](const model::UserVaultVersions& vault) -> Result<std::optional<Item>> {
    if (cache && isKnownToLack(*cache, vault.UUID, uuid)) return std::nullopt;
    return probeVault(api, vault.UUID, uuid);
  };
  std::vector<std::optional<Item>> found = QX_TRY(task::Map(overview->Vaults, task::kRequestWorkers, probe));
  std::erase_if(found, [](const std::optional<Item>& item) { return !item; });
  if (found.empty()) return std::nullopt;
  if (found.size() > 1) return multipleItemsMatchByUUID(api, found, uuid);
  return std::move(found[0]);
}

Result<std::optional<Item>> getItemByUUID(velmo::API& api, std::string_view vaultQuery, std::string_view uuid) {
  if (vaultQuery.empty()) return itemInAnyVault(api, uuid);
  return unlessNotFound(itemInVault(api, QX_TRY(VaultFromQuery(api, vaultQuery)), uuid));
}

Result<std::optional<Item>> getItemByLink(velmo::API& api, const model::ItemLinkInfo& link) {
  if (QX_TRY(api.Account().GetInfo()).UUID != link.AccountUUID) {
    return Fail(
        "Couldn't get the item: Sign in to an account with access to the item and try again. If the account is not "
        "available try to open the link in your web browser: {}",
        link.String());
  }
  return getItemByUUID(api, link.VaultUUID, link.ItemUUID);
}

Result<std::shared_ptr<const Vaults>> allVaults(velmo::API& api) {
  using Shared = std::shared_ptr<const Vaults>;
  return internal::Cached<Shared>(api, cache::AllVaultsKey, [&]() -> Result<Shared> {
    // An item found in one of them carries its vault's name, which is the one that a lookup by vault gives.
    Vaults vaults = QX_TRY(api.Vaults().GetAll());
    QX_TRY(NamePersonalVaults(api, vaults));
    return std::make_shared<const Vaults>(std::move(vaults));
  });
}

// The whole of the one match that is in a wanted state, or nothing.
Result<std::optional<Item>> pickMatch(velmo::API& api, std::vector<Match> matches, std::string_view query,
                                      bool includeArchived) {
  std::erase_if(matches, [&](const Match& match) {
    const std::string& state = match.Listed->Trashed;
    return state != item_state::kActive && !(includeArchived && state == item_state::kArchived);
  });
  if (matches.empty()) return std::nullopt;
  if (matches.size() > 1) return multipleItemsMatch(api, matches, query);
  const Match& match = matches[0];
  Item item = QX_TRY(itemInVault(api, *match.Vault, match.Listed->UUID));
  QX_TRY(request::Admit(item, request::Asked::Found(match.Listed->UUID, match.Vault->UUID, query)));
  return item;
}

Result<std::optional<Item>> getItemByMatch(velmo::API& api, std::string_view query, std::string_view vaultQuery,
                                           bool includeArchived) {
  if (vaultQuery.empty()) {
    const std::shared_ptr<const Vaults> vaults = QX_TRY(allVaults(api));
    return pickMatch(api, QX_TRY(listMatchingItemsInVaults(api, query, *vaults)), query, includeArchived);
  }
  const DecryptedVault vault = QX_TRY(VaultFromQuery(api, vaultQuery));
  if (!vault.AllowsReadAccess()) return Fail("You don't have read access to the {} vault.", Quote(vault.Attrs.Name));
  return pickMatch(api, QX_TRY(listMatchingItemsInVault(api, query, vault, Lookups::kOne)), query, includeArchived);
}

std::string scopeText(std::string_view vaultQuery, bool includeArchived) {
  const std::string scope = vaultQuery.empty() ? "any vault" : fmt::format("the {} vault", QuoteStart(vaultQuery));
  return includeArchived ? scope + " (including Archived items)" : scope;
}

}  // namespace

Result<Item> ItemFromQuery(velmo::API& api, std::string_view itemQuery, std::string_view vaultQuery,
                           bool includeArchived) {
  const std::string scope = scopeText(vaultQuery, includeArchived);
  const auto link = model::NewItemLinkInfo(itemQuery);
  if (!link) return errors::Wrap(link.error(), "Couldn't get the item");

  std::optional<Item> item;
  if (*link) {
    item = QX_TRY(getItemByLink(api, **link));
  } else if (uuid::IsShort(itemQuery)) {
    item = QX_TRY(getItemByUUID(api, vaultQuery, itemQuery));
  }
  if (item && item->Trashed != item_state::kDeleted) return *std::move(item);
  if (item || *link) return Fail("{} isn't an item in {}.", QuoteStart(itemQuery), scope);

  item = QX_TRY(getItemByMatch(api, itemQuery, vaultQuery, includeArchived));
  if (item) return *std::move(item);
  return Fail("{} isn't an item in {}. Specify the item with its UUID, name, or domain.", QuoteStart(itemQuery), scope);
}

Result<std::vector<Item>> AllItems(velmo::API& api) {
  const std::shared_ptr<const Vaults> vaults = QX_TRY(allVaults(api));
  auto items =
      api.Items().MapFromVaults<Item>(*vaults, [](Item&& item) -> std::optional<Item> { return std::move(item); });
  if (!items) return errors::Wrap(items.error(), "failed to get all items from all vaults");
  return items;
}

void ForgetItem(const velmo::API& api, const Item& item) {
  const std::optional<internal::Identity> identity = internal::SessionIdentity(api);
  if (!identity) return;
  internal::QueryCache().Forget<Item>(
      cache::ItemKey(item.UUID, item.VaultUUID, identity->AccountUUID, identity->UserUUID));
}

Result<Item> DocumentFromQuery(velmo::API& api, std::string_view itemQuery, std::string_view vaultQuery) {
  Item item = QX_TRY(ItemFromQuery(api, itemQuery, vaultQuery));
  if (item.TemplateUUID != category::kDocument) {
    return Fail("The item you requested ({}) is not a document.", QuoteStart(itemQuery));
  }
  return item;
}

Result<std::string> GetItemUUID(velmo::API& api, std::string_view itemQuery, const DecryptedVault& vault,
                                Lookups expected) {
  if (uuid::IsShort(itemQuery)) return std::string(itemQuery);
  std::vector<Match> matches = QX_TRY(listMatchingItemsInVault(api, itemQuery, vault, expected));
  if (matches.empty()) return Fail("could not find item {} in vault {}", itemQuery, vault.UUID);

  std::erase_if(matches, [](const Match& match) { return match.Listed->Trashed != item_state::kActive; });
  if (matches.empty()) return InactiveItemError(vault.UUID, itemQuery);
  if (matches.size() > 1) return multipleItemsMatch(api, matches, itemQuery);
  return matches[0].Listed->UUID;
}

}  // namespace qx::search
