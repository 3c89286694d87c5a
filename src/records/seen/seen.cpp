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
  std::unordered_map<std::string, uint64_t, VaultIDHash, std::equal_to<>> Objects;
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

uint64_t NoteObject(std::string_view uuid, uint64_t version) {
  if (uuid.empty()) return 0;
  Table& known = table();
  const std::lock_guard lock(known.Mutex);
  auto found = known.Objects.find(uuid);
  if (found == known.Objects.end()) found = known.Objects.emplace(std::string(uuid), 0).first;
  const uint64_t before = found->second;
  found->second = std::max(before, version);
  return before;
}

}  // namespace qx::seen
