#pragma once

#include <any>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>

#include "base/result/result.h"

namespace qx::cache {

// Remembers the results of lookups for the rest of the process. Values are copied out, so hold large ones by shared
// pointer. Each type of value has its own keys: a vault's name could otherwise spell the key of an item list. Safe from
// any thread.
class InMemory {
 public:
  template <class T>
  std::optional<T> Get(std::string_view key) const {
    const Entry stored = find({typeid(T), std::string(key)});
    return stored == nullptr ? std::nullopt : std::optional<T>(std::any_cast<const T&>(*stored));
  }

  // On a miss, calls `Result<T> compute(std::string& storeKey)` without holding a lock. The value is stored under
  // storeKey, which starts as the key, unless one is there by then: the first value wins. Failures are not stored.
  template <class T>
  Result<T> Get(std::string_view key, const auto& compute) {
    if (std::optional<T> stored = Get<T>(key)) return std::move(*stored);
    std::string storeKey(key);
    T value = QX_TRY(compute(storeKey));
    return std::any_cast<const T&>(*store({typeid(T), std::move(storeKey)}, std::move(value)));
  }

  template <class T>
  void Forget(std::string key) {
    erase({typeid(T), std::move(key)});
  }

 private:
  using Key = std::pair<std::type_index, std::string>;
  using Entry = std::shared_ptr<const std::any>;

  Entry find(const Key& key) const;
  Entry store(Key key, std::any value);
  void erase(const Key& key);

  mutable std::mutex mutex_;
  std::map<Key, Entry> entries_;
};

// A vault or an item may be named by its UUID or by the text that was searched for.
std::string VaultKey(std::string_view vault, std::string_view accountUUID, std::string_view userUUID);
std::string VaultItemsKey(std::string_view vaultUUID, std::string_view accountUUID, std::string_view userUUID);
std::string ItemKey(std::string_view item, std::string_view vaultUUID, std::string_view accountUUID,
                    std::string_view userUUID);
std::string AccountTierKey(std::string_view accountUUID, std::string_view userUUID);
std::string AllVaultsKey(std::string_view accountUUID, std::string_view userUUID);

}  // namespace qx::cache
