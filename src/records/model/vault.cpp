/*
 * Judges rights on a vault by permission masks, and names personal vaults by account type.
 */
#include "records/model/vault.h"

#include <algorithm>

namespace qx::model {
namespace {

bool grants(const VaultInfo& vault, std::string_view permission) {
  const uint64_t bits = VaultPermissionBits(permission);
  // One entry must hold all the bits: ACLs of 1 and 2 do not together grant a mask of 3.
  const auto hasBits = [bits](const VaultAccess& entry) { return (entry.ACL & bits) == bits; };
  return vault.CombinedAccess ? hasBits(*vault.CombinedAccess) : std::ranges::any_of(vault.Access, hasBits);
}

}  // namespace

bool VaultInfo::AllowsReadAccess() const { return grants(*this, permission::kViewItems); }

// Each word is judged by itself, so different entries may grant different words. An empty list is
// granted.
bool VaultInfo::HasPermissions(const std::vector<VaultPermission>& permissions) const {
  return std::ranges::all_of(permissions, [this](const VaultPermission& word) { return grants(*this, word); });
}

std::string_view PersonalVaultName(std::string_view accountType) {
  using namespace account_type;
  if (accountType == kBusiness || accountType == kTeam) return "Employee";
  if (accountType == kFamily) return "Private";
  if (accountType == kIndividual || accountType == kUnknown) return "Personal";
  return "";
}

}  // namespace qx::model
