/*
 * Translates permission words into the bits of a vault's access-control list and works out the
 * list that a grant or revoke leaves behind. One table gives each word its bits and the words it
 * needs, and slices of it form the vocabularies of the account types and of service accounts. The
 * Calculate functions find the accessor's entry, check the change against the right vocabulary and
 * return new bits only if no dependency breaks. Nothing is stored: callers get the result and must
 * save it themselves.
 */
#include "records/model/permissions.h"

#include <array>
#include <span>

#include "base/list/list.h"
#include "base/text/strings.h"
#include "records/model/codes.h"
#include "records/model/vault.h"

namespace qx::model {
namespace {

using namespace permission;

// Needs lists direct needs by word, at most three. A row that needs more must widen the array.
struct Permission {
  std::string_view Word;
  uint64_t Bits;
  std::array<std::string_view, 3> Needs;  // the unused ones are empty
};

// In display order, which is also the order in which dependents are reported.
constexpr Permission kPermissions[] = {
    {kViewItems, 0x20, {}},
    {kCreateItems, 0x80, {kViewItems}},
    {kEditItems, 0x40, {kViewItems, kViewAndCopyPasswords}},
    {kArchiveItems, 0x100, {kViewItems, kEditItems, kViewAndCopyPasswords}},
    {kDeleteItems, 0x200, {kViewItems, kEditItems, kViewAndCopyPasswords}},
    {kViewAndCopyPasswords, 0x10, {kViewItems}},
    {kViewItemHistory, 0x400, {kViewItems, kViewAndCopyPasswords}},
    {kImportItems, 0x200000, {kViewItems, kCreateItems}},
    {kExportItems, 0x400000, {kViewItems, kViewAndCopyPasswords, kViewItemHistory}},
    {kCopyAndShareItems, 0x100000, {kViewItems, kViewAndCopyPasswords, kViewItemHistory}},
    {kPrintItems, 0x800000, {kViewItems, kViewAndCopyPasswords, kViewItemHistory}},
    {kManageVault, 0x2, {}},

    {kAllowViewing, 0x430, {}},
    {kAllowEditing, 0xF003C0, {kAllowViewing}},
    {kAllowManaging, 0x2, {}},

    {kReadItems, 0x20, {}},
    {kWriteItems, 0x3C0, {kReadItems}},
    {kShareItems, 0x100000, {kReadItems}},
};

using Table = std::span<const Permission>;
// The slices go by position: 12 granular rows, 3 broad ones and 3 for service accounts. A row
// added or moved in the table means adjusting these numbers, or words slip into the wrong
// vocabulary.
constexpr Table kAll = kPermissions;
constexpr Table kGranular = kAll.first(12);
constexpr Table kBroad = kAll.subspan(12, 3);
constexpr Table kBusiness = kAll.first(15);
constexpr Table kServiceAccount = kAll.last(3);

// The words that an accessor may be given, and how a refusal names those accessors.
struct Vocabulary {
  Table Permissions;
  std::string_view For;
};

// Business accounts may use the granular and the broad words, others just the broad ones.
Vocabulary vocabularyOf(std::string_view accountType) {
  return {accountType == account_type::kBusiness ? kBusiness : kBroad, "your account tier"};
}

// The words in the table are distinct, so the first match is the one match. Null means that the
// word isn't in this slice, though it may be in another.
const Permission* find(Table table, std::string_view word) { return list::Find(table, word, &Permission::Word); }

std::vector<VaultPermission> wordsOf(Table table) {
  std::vector<VaultPermission> words;
  for (const Permission& row : table) words.emplace_back(row.Word);
  return words;
}

// Unknown words add no bits, so they have to be refused elsewhere, as brokenDependencies does.
// Granting view_items (0x20) and edit_items (0x40) on 0x10 gives 0x70; revoking edit_items from
// that gives 0x30.
uint64_t applied(uint64_t acl, const std::vector<VaultPermission>& requested, ACLChange change) {
  uint64_t bits = 0;
  for (const VaultPermission& word : requested) bits |= VaultPermissionBits(word);
  return change == ACLChange::kGrant ? acl | bits : acl & ~bits;
}

// Expects the list as it will be after the grant, so needs granted in the same request count as
// met. A need with several bits counts as met once one of them is set.
void addUnmetNeeds(const Permission& granted, uint64_t acl, std::vector<VaultPermission>& broken) {
  for (std::string_view need : granted.Needs) {
    if (!need.empty() && (acl & VaultPermissionBits(need)) == 0) broken.emplace_back(need);
  }
}

// Searches the whole table and not just the caller's vocabulary. With view_items revoked from
// 0x30, 0x10 remains, so view_and_copy_passwords is reported; it needs view_items and is still
// held.
void addHeldDependents(const Permission& revoked, uint64_t acl, std::vector<VaultPermission>& broken) {
  for (const Permission& other : kAll) {
    if ((acl & other.Bits) != 0 && list::Contains(other.Needs, revoked.Word)) broken.emplace_back(other.Word);
  }
}

Result<std::vector<VaultPermission>> brokenDependencies(uint64_t current, const std::vector<VaultPermission>& requested,
                                                        const Vocabulary& vocabulary, ACLChange change) {
  // Comes before the words are checked, so on an empty list even an unknown word gets this
  // message.
  if (change == ACLChange::kRevoke && current == 0) return Fail("the accessor doesn't have any permissions");
  // Computed once from all the words, which makes their order irrelevant. Granting edit_items
  // alone on 0 reports view_items and view_and_copy_passwords; granting all three together gives
  // 0x70 and reports nothing.
  const uint64_t acl = applied(current, requested, change);
  std::vector<VaultPermission> broken;
  for (const VaultPermission& word : requested) {
    const Permission* row = find(vocabulary.Permissions, word);
    if (row == nullptr) return Fail("the vault permission {} is not valid for {}", word, vocabulary.For);
    change == ACLChange::kGrant ? addUnmetNeeds(*row, acl, broken) : addHeldDependents(*row, acl, broken);
  }
  return broken;
}

// A missing entry counts as 0 bits, and HadAccess tells it from an entry whose bits are 0. The
// caller can use that to choose between creating an entry and updating one.
Result<NewACL> calculate(const VaultAccess* entry, const std::vector<VaultPermission>& requested,
                         const Vocabulary& vocabulary, ACLChange change) {
  const uint64_t current = entry != nullptr ? entry->ACL : 0;
  const auto broken = QX_TRY(brokenDependencies(current, requested, vocabulary, change));
  if (!broken.empty()) return ErrMissingVaultDependencies(text::Join(requested, ","), text::Join(broken, ", "));
  return NewACL{.ACL = applied(current, requested, change), .HadAccess = entry != nullptr};
}

}  // namespace

// The result points into the given vector, so it is valid only while that vector lives and isn't
// changed.
const VaultAccess* FindVaultAccess(const std::vector<VaultAccess>& entries, std::string_view vaultUUID,
                                   std::string_view accessorType, std::string_view accessorUUID) {
  for (const VaultAccess& entry : entries) {
    if (entry.VaultUUID == vaultUUID && entry.AccessorType == accessorType && entry.AccessorUUID == accessorUUID) {
      return &entry;
    }
  }
  return nullptr;
}

uint64_t VaultPermissionBits(std::string_view permission) {
  const Permission* row = find(kAll, permission);
  return row != nullptr ? row->Bits : 0;
}

std::vector<VaultPermission> AllVaultPermissions() { return wordsOf(kAll); }

// Business accounts are shown the granular words alone, although the broad ones are accepted from
// them too.
std::vector<VaultPermission> GetVaultPermissionOrderByAccountType(std::string_view accountType) {
  return wordsOf(accountType == account_type::kBusiness ? kGranular : kBroad);
}

Result<std::vector<VaultPermission>> GetMissingVaultDependenciesForAccountType(
    uint64_t currentACL, const std::vector<VaultPermission>& requested, std::string_view accountType,
    ACLChange change) {
  return brokenDependencies(currentACL, requested, vocabularyOf(accountType), change);
}

std::string ErrMissingVaultDependencies::Message() const {
  return fmt::format("the permission(s) {} are dependent on the permission(s) {}", Permissions, Dependencies);
}

Result<NewACL> CalculateNewVaultACL(std::string_view accessorUUID, std::string_view vaultUUID,
                                    const std::vector<VaultAccess>& entries, std::string_view accountType,
                                    const std::vector<VaultPermission>& requested, std::string_view accessorType,
                                    ACLChange change) {
  return calculate(FindVaultAccess(entries, vaultUUID, accessorType, accessorUUID), requested,
                   vocabularyOf(accountType), change);
}

Result<NewACL> CalculateNewServiceAccountVaultACL(std::string_view accessorUUID, std::string_view vaultUUID,
                                                  const std::vector<VaultAccess>& entries, ACLChange change,
                                                  const std::vector<VaultPermission>& requested) {
  // Service accounts are looked up under the accessor type of users; their entries would not be
  // found under another type.
  return calculate(FindVaultAccess(entries, vaultUUID, accessor_type::kUser, accessorUUID), requested,
                   {kServiceAccount, "service accounts"}, change);
}

}  // namespace qx::model
