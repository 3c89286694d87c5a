#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/result/result.h"
#include "base/time/time.h"
#include "security/crypto/secret_bytes.h"

// Short-lived credentials that a shell plugin keeps between runs: one PASETO token a file, in a directory under
// $TMPDIR. Neither the key nor the directory's name can be found without the account's unlock key. Nothing is locked.
namespace qx::plugincache {

// Whose cache it is.
struct PluginEntryIndex {
  std::string UserUUID;   // 26 upper-case letters and digits
  std::string VaultUUID;  // 26 lower-case letters and digits, like the next
  std::string ItemUUID;
  std::string PluginIdentifier;
};

struct Entry {
  std::string Key;  // chosen by the plugin
  std::string Data;
  time::Time IssuedAt;
  time::Time ExpiresAt;
  std::string FileName;
};

inline constexpr Sentinel ErrEntryNotFound{"plugin cache entry was not found"};
inline constexpr Sentinel ErrEntryExpired{"plugin cache entry has already expired. It has been removed"};
inline constexpr Sentinel ErrEntryVersion{"unexpected cache entry version"};
inline constexpr Sentinel ErrEntryDamaged{"plugin cache entry could not be read. It has been removed"};

class PluginCache {
 public:
  // Adds an entry of at most 4088 bytes, for at most 36 hours. Earlier entries of that key stay until the next read.
  Status WriteEncrypted(std::string_view key, time::Time expiresAt, std::string_view data) const;

  // The newest entry of each key. Older ones, and those that ReadEncryptedOrClean removes, are left out.
  Result<std::map<std::string, Entry>> ReadAndCleanAllEncrypted() const;

  // An entry that is expired, of another format, or damaged (too large, undecodable or not sealed with this cache's
  // key) is removed, and reported by its sentinel.
  Result<Entry> ReadEncryptedOrClean(std::string_view fileName) const;

  Status Delete(const std::vector<std::string>& keys) const;

 private:
  friend Result<PluginCache> InitPluginCache(const PluginEntryIndex& index, std::string_view aukBytes);
  PluginCache(crypto::SecretBytes key, std::string directory)
      : key_(std::move(key)), directory_(std::move(directory)) {}

  Result<std::vector<Entry>> readAll() const;
  Status checkDirectory() const;
  Status remove(std::string_view fileName) const;

  crypto::SecretBytes key_;
  std::string directory_;
};

// Takes the 32 bytes of the account's unlock key. Touches no file.
Result<PluginCache> InitPluginCache(const PluginEntryIndex& index, std::string_view aukBytes);

}  // namespace qx::plugincache
