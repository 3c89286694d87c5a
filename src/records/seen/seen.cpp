#include "records/seen/seen.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

#include "records/model/overview.h"

namespace qx::seen {
namespace {

struct VaultIDHash {
  using is_transparent = void;
  size_t operator()(std::string_view vaultUUID) const { return std::hash<std::string_view>()(vaultUUID); }
};

// Hashed, as every overview notes each vault of the account, and a command looks up few.
struct Table {
  std::mutex Mutex;
  std::unordered_map<std::string, VaultVersions, VaultIDHash, std::equal_to<>> Vaults;
  // By the kind's letter and the UUID.
  std::unordered_map<std::string, uint32_t, VaultIDHash, std::equal_to<>> Records;
};

// Never destroyed, as background work may still note a record while the process ends.
Table& table() {
  static auto& vaults = *new Table;
  return vaults;
}

VaultVersions& entryOf(Table& vaults, std::string_view vaultUUID) {
  auto found = vaults.Vaults.find(vaultUUID);
  if (found == vaults.Vaults.end()) found = vaults.Vaults.emplace(std::string(vaultUUID), VaultVersions()).first;
  return found->second;
}

std::string recordKey(Kind kind, std::string_view uuid) {
  std::string key(1, static_cast<char>(kind));
  key += uuid;
  return key;
}

}  // namespace

void NoteContent(std::string_view vaultUUID, uint32_t content) {
  if (vaultUUID.empty()) return;
  Table& vaults = table();
  const std::lock_guard lock(vaults.Mutex);
  VaultVersions& known = entryOf(vaults, vaultUUID);
  known.Content = std::max(known.Content, content);
}

void NoteVault(std::string_view vaultUUID, uint32_t content, uint32_t attr) {
  if (vaultUUID.empty()) return;
  Table& vaults = table();
  const std::lock_guard lock(vaults.Mutex);
  VaultVersions& known = entryOf(vaults, vaultUUID);
  known.Content = std::max(known.Content, content);
  known.Attr = std::max(known.Attr, attr);
}

void NoteVaults(const std::vector<model::UserVaultVersions>& vaults) {
  Table& known = table();
  const std::lock_guard lock(known.Mutex);
  known.Vaults.reserve(vaults.size());
  for (const model::UserVaultVersions& vault : vaults) {
    if (vault.UUID.empty()) continue;
    VaultVersions& versions = entryOf(known, vault.UUID);
    versions.Content = std::max(versions.Content, vault.ContentVersion);
    versions.Attr = std::max(versions.Attr, vault.AttrVersion);
  }
}

std::optional<VaultVersions> Of(std::string_view vaultUUID) {
  Table& vaults = table();
  const std::lock_guard lock(vaults.Mutex);
  const auto found = vaults.Vaults.find(vaultUUID);
  if (found == vaults.Vaults.end()) return std::nullopt;
  return found->second;
}

void Note(Kind kind, std::string_view uuid, uint32_t version) {
  if (uuid.empty()) return;
  Table& known = table();
  const std::lock_guard lock(known.Mutex);
  uint32_t& highest = known.Records[recordKey(kind, uuid)];
  highest = std::max(highest, version);
}

std::optional<uint32_t> Of(Kind kind, std::string_view uuid) {
  Table& known = table();
  const std::lock_guard lock(known.Mutex);
  const auto found = known.Records.find(recordKey(kind, uuid));
  if (found == known.Records.end()) return std::nullopt;
  return found->second;
}

std::vector<Record> Records() {
  Table& known = table();
  const std::lock_guard lock(known.Mutex);
  std::vector<Record> records;
  records.reserve(known.Records.size());
  for (const auto& [key, version] : known.Records) {
    records.push_back({.Of = static_cast<Kind>(key.front()), .UUID = key.substr(1), .Version = version});
  }
  return records;
}

}  // namespace qx::seen
