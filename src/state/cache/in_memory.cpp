/*
 * Keeps values of any type in one mutex-guarded map and builds string keys from a kind, ids,
 * account and user. Entries are shared and const, so a reader may go on using one without the
 * lock, even after its erasure.
 */
#include "state/cache/in_memory.h"

#include "base/text/strings.h"

namespace qx::cache {

InMemory::Entry InMemory::find(const Key& key) const {
  const std::lock_guard lock(mutex_);
  const auto found = entries_.find(key);
  return found == entries_.end() ? nullptr : found->second;
}

// The first value under a key stays: for a duplicate the caller gets the earlier entry, so use the
// result, not what was passed in.
InMemory::Entry InMemory::store(Key key, std::any value) {
  const std::lock_guard lock(mutex_);
  return entries_.try_emplace(std::move(key), std::make_shared<const std::any>(std::move(value))).first->second;
}

void InMemory::erase(const Key& key) {
  const std::lock_guard lock(mutex_);
  entries_.erase(key);
}

std::string VaultKey(std::string_view vault, std::string_view accountUUID, std::string_view userUUID) {
  return text::Join({"VAULT", vault, accountUUID, userUUID}, "_");
}

std::string VaultItemsKey(std::string_view vaultUUID, std::string_view accountUUID, std::string_view userUUID) {
  return text::Join({"VAULT_ITEMS", vaultUUID, accountUUID, userUUID}, "_");
}

// Item "i" in vault "v" gives "ITEM_i_v_a_u" for account "a" and user "u"; swapped arguments would
// compile but name another entry.
std::string ItemKey(std::string_view item, std::string_view vaultUUID, std::string_view accountUUID,
                    std::string_view userUUID) {
  return text::Join({"ITEM", item, vaultUUID, accountUUID, userUUID}, "_");
}

std::string AccountTierKey(std::string_view accountUUID, std::string_view userUUID) {
  return text::Join({"ACCOUNT_TIER", accountUUID, userUUID}, "_");
}

std::string AllVaultsKey(std::string_view accountUUID, std::string_view userUUID) {
  return text::Join({"ALL_VAULTS", accountUUID, userUUID}, "_");
}

}  // namespace qx::cache
