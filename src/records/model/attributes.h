/*
 * Gives the text of each attribute, grouped by the kind of record it is asked for. The aliases all
 * name std::string_view, so the compiler does not object when a group attribute is passed where a
 * vault attribute belongs; only the namespaces keep them apart.
 */
#pragma once

#include <string_view>

namespace qx::model {

// The optional parts that a caller asks the service to include in a reply.
using AccountAttribute = std::string_view;
using UserAttribute = std::string_view;
using SAUserAttribute = std::string_view;
using GroupAttribute = std::string_view;
using VaultAttribute = std::string_view;
using ProvisionAttribute = std::string_view;

namespace account_attr {
inline constexpr AccountAttribute kMe = "me";
// Without the plan, Account::AccountType falls back on the account's own type.
inline constexpr AccountAttribute kTier = "tier";
inline constexpr AccountAttribute kGroups = "groups";
inline constexpr AccountAttribute kUsers = "users";
inline constexpr AccountAttribute kRecoveryGroup = "recovery-group";
}  // namespace account_attr

namespace user_attr {
// Making a vault access entry for a user fails if the public key was not fetched; the same holds
// for groups.
inline constexpr UserAttribute kPubkey = "pubkey";
inline constexpr UserAttribute kGroups = "groups";
inline constexpr UserAttribute kVaultAccess = "vault-access";
}  // namespace user_attr

namespace sa_user_attr {
inline constexpr SAUserAttribute kGroups = "groups";
inline constexpr SAUserAttribute kVaultAccess = "vault-access";
}  // namespace sa_user_attr

namespace group_attr {
inline constexpr GroupAttribute kPubkey = "pubkey";
inline constexpr GroupAttribute kVaultAccess = "vault-access";
inline constexpr GroupAttribute kMemberships = "memberships";
// The text is shortened, so it cannot be derived from the constant's name.
inline constexpr GroupAttribute kRecoverableKeyset = "recoverable-ks";
}  // namespace group_attr

namespace vault_attr {
inline constexpr VaultAttribute kAccessors = "accessors";
// When present, the combined entry is tried before the list of accessors.
inline constexpr VaultAttribute kCombinedAccess = "combined-access";
}  // namespace vault_attr

namespace provision_attr {
inline constexpr ProvisionAttribute kDetails = "prov-details";
}  // namespace provision_attr

}  // namespace qx::model
