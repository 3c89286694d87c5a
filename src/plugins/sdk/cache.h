#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/record.h"
#include "base/time/time.h"

// The plugin cache as a provisioner sees it. Entries belong to one item and plugin, live for at most 36 hours whatever
// expiry is asked for, and hold at most 4088 bytes.
namespace qx::sdk {

struct CacheEntry {
  std::string Data;
  time::Time ExpiresAt;

  static void Describe(auto& self, auto& field) {
    field("Data", self.Data, json::kBase64);
    field("ExpiresAt", self.ExpiresAt);
  }
};

using CacheEntries = std::map<std::string, CacheEntry, std::less<>>;

// The entries that have not expired.
struct CacheState {
  CacheEntries Entries;

  bool Has(std::string_view key) const { return Entries.contains(key); }

  // A std::string gets the stored bytes; any other type is decoded from them as JSON. Nothing when the key is absent or
  // its data does not decode.
  template <class T>
  std::optional<T> Get(std::string_view key) const {
    const auto entry = Entries.find(key);
    if (entry == Entries.end()) return std::nullopt;
    if constexpr (std::same_as<T, std::string>) {
      return entry->second.Data;
    } else {
      auto value = json::Decode<T>(entry->second.Data);
      return value ? std::optional<T>(*std::move(value)) : std::nullopt;
    }
  }

  static void Describe(auto& self, auto& field) { field("Entries", self.Entries); }
};

// Changes that are applied after a provisioning without errors: first the removals, then the puts.
struct CacheOperations {
  CacheEntries Puts;
  std::vector<std::string> Removes;

  // Bytes are stored as they are, any other value as JSON.
  template <class T>
  void Put(std::string key, const T& value, time::Time expiresAt) {
    if constexpr (std::convertible_to<const T&, std::string_view>) {
      Puts.insert_or_assign(std::move(key), CacheEntry{std::string(value), expiresAt});
    } else {
      Put(std::move(key), json::Encode(value), expiresAt);
    }
  }

  void Remove(std::string key) { Removes.push_back(std::move(key)); }

  static void Describe(auto& self, auto& field) {
    field("Puts", self.Puts);
    field("Removes", self.Removes);
  }
};

}  // namespace qx::sdk
