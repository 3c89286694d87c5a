#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result/result.h"

namespace qx::model {

// A word for some bits of a vault's access-control list. Words come from users, so any text may turn up.
using VaultPermission = std::string;

namespace permission {
inline constexpr char kViewItems[] = "view_items";
inline constexpr char kCreateItems[] = "create_items";
inline constexpr char kEditItems[] = "edit_items";
inline constexpr char kArchiveItems[] = "archive_items";
inline constexpr char kDeleteItems[] = "delete_items";
inline constexpr char kViewAndCopyPasswords[] = "view_and_copy_passwords";
inline constexpr char kViewItemHistory[] = "view_item_history";
inline constexpr char kImportItems[] = "import_items";
inline constexpr char kExportItems[] = "export_items";
inline constexpr char kCopyAndShareItems[] = "copy_and_share_items";
inline constexpr char kPrintItems[] = "print_items";
inline constexpr char kManageVault[] = "manage_vault";

// The broad words, which are all that accounts other than business ones have.
inline constexpr char kAllowViewing[] = "allow_viewing";
inline constexpr char kAllowEditing[] = "allow_editing";
inline constexpr char kAllowManaging[] = "allow_managing";

// The words of service accounts.
inline constexpr char kReadItems[] = "read_items";
inline constexpr char kWriteItems[] = "write_items";
inline constexpr char kShareItems[] = "share_items";
}  // namespace permission

// Zero for an unknown word.
uint64_t VaultPermissionBits(std::string_view permission);

// Every known word.
std::vector<VaultPermission> AllVaultPermissions();

// The words that such an account shows, in display order.
std::vector<VaultPermission> GetVaultPermissionOrderByAccountType(std::string_view accountType);

enum class ACLChange { kGrant, kRevoke };

// What a grant would still need, or what would still depend on what is revoked. A word may be listed more than once.
Result<std::vector<VaultPermission>> GetMissingVaultDependenciesForAccountType(
    uint64_t currentACL, const std::vector<VaultPermission>& requested, std::string_view accountType, ACLChange change);

struct ErrMissingVaultDependencies : ErrorDetail {
  ErrMissingVaultDependencies(std::string permissions, std::string dependencies)
      : Permissions(std::move(permissions)), Dependencies(std::move(dependencies)) {}
  std::string Message() const override;

  std::string Permissions;
  std::string Dependencies;
};

struct VaultAccess;

// The accessor's first entry on the vault, or null.
const VaultAccess* FindVaultAccess(const std::vector<VaultAccess>& entries, std::string_view vaultUUID,
                                   std::string_view accessorType, std::string_view accessorUUID);

struct NewACL {
  uint64_t ACL = 0;
  bool HadAccess = false;  // whether the accessor already had an entry on the vault
};

// The accessor's rights on the vault after the change, starting from its entry among the given ones. Fails with
// ErrMissingVaultDependencies when the change would break a dependency.
Result<NewACL> CalculateNewVaultACL(std::string_view accessorUUID, std::string_view vaultUUID,
                                    const std::vector<VaultAccess>& entries, std::string_view accountType,
                                    const std::vector<VaultPermission>& requested, std::string_view accessorType,
                                    ACLChange change);
Result<NewACL> CalculateNewServiceAccountVaultACL(std::string_view accessorUUID, std::string_view vaultUUID,
                                                  const std::vector<VaultAccess>& entries, ACLChange change,
                                                  const std::vector<VaultPermission>& requested);

}  // namespace qx::model
