/*
 * Names the codes by which records state their type, state or role. A letter has meaning only
 * within its namespace: "D" is a deleted account, but an environment vault and a data streaming
 * service account. Compare a field only with constants from its own group, since all of them are
 * plain text and the compiler cannot catch a mix-up.
 */
#pragma once

#include <string_view>

// The one-letter kinds and states of the service's records. They stay text, as the service adds letters of its own and
// a record must carry those unchanged.
namespace qx::model {

namespace account_type {
inline constexpr std::string_view kBusiness = "B";
inline constexpr std::string_view kFamily = "F";
inline constexpr std::string_view kIndividual = "I";
// Also the result for a business account whose plan is one of the team plans.
inline constexpr std::string_view kTeam = "T";
// The answer for any type letter that is not recognised; the record itself keeps the letter it
// came with.
inline constexpr std::string_view kUnknown = "U";
}  // namespace account_type

namespace account_state {
// Active, deleted and suspended have the same letters in user_state, but "R" differs: a registered
// account here, an initiated team registration there.
inline constexpr std::string_view kActive = "A";
inline constexpr std::string_view kDeleted = "D";
inline constexpr std::string_view kRegistered = "R";
inline constexpr std::string_view kSuspended = "S";
inline constexpr std::string_view kPurging = "X";
inline constexpr std::string_view kPurged = "Z";
}  // namespace account_state

namespace user_type {
// A member is "R", not "M"; membership_role uses the same letter for it.
inline constexpr std::string_view kMember = "R";
inline constexpr std::string_view kGuest = "G";
inline constexpr std::string_view kExternalAccountManager = "E";
// The same letter means suspended in user_state, so a user's type and state must not be swapped.
inline constexpr std::string_view kServiceAccount = "S";
}  // namespace user_type

namespace user_state {
// Digits mark the steps of recovery and transfer, but a pending transfer is the letter "T" below.
inline constexpr std::string_view kRecoveryStarted = "1";
inline constexpr std::string_view kRecoveryAccepted = "2";
inline constexpr std::string_view kTransferStarted = "3";
inline constexpr std::string_view kTransferAccepted = "4";
inline constexpr std::string_view kTransferSuspended = "5";
inline constexpr std::string_view kActive = "A";
inline constexpr std::string_view kProvisionSuspended = "B";
inline constexpr std::string_view kDeleted = "D";
inline constexpr std::string_view kProvisioned = "N";
inline constexpr std::string_view kPending = "P";
inline constexpr std::string_view kTeamRegistrationInitiated = "R";
inline constexpr std::string_view kSuspended = "S";
inline constexpr std::string_view kTransferPending = "T";
inline constexpr std::string_view kEmailVerifiedButRegistrationIncomplete = "V";
}  // namespace user_state

namespace service_account_type {
inline constexpr std::string_view kUserManaged = "M";
inline constexpr std::string_view kConnect = "C";
inline constexpr std::string_view kDataStreaming = "D";
}  // namespace service_account_type

namespace group_type {
// "A" is the administrators' group here, while in membership_role it is a manager of any group.
inline constexpr std::string_view kAdministrators = "A";
inline constexpr std::string_view kOwners = "O";
inline constexpr std::string_view kTeamMembers = "M";
inline constexpr std::string_view kRecovery = "R";
inline constexpr std::string_view kExternalAccountManagers = "E";
inline constexpr std::string_view kMSPTechnicians = "T";
// The same letter stands for an unknown account type and for a vault created by a user.
inline constexpr std::string_view kUserDefined = "U";
// The backoffice groups are spread over C, D, F and V to Z, so no single range of letters covers
// them.
inline constexpr std::string_view kBackofficeContent = "C";
inline constexpr std::string_view kBackofficeAdvanced = "D";
inline constexpr std::string_view kBackofficeFinance = "F";
inline constexpr std::string_view kBackofficeDevelopers = "V";
inline constexpr std::string_view kBackofficeSecurity = "W";
inline constexpr std::string_view kBackofficeUsers = "X";
inline constexpr std::string_view kBackofficeBilling = "Y";
inline constexpr std::string_view kBackofficeOwners = "Z";
}  // namespace group_type

namespace group_state {
inline constexpr std::string_view kActive = "A";
inline constexpr std::string_view kDeleted = "D";
}  // namespace group_state

using GroupMembershipRole = std::string_view;

namespace membership_role {
// The role is held within one group and is separate from the user's own type.
inline constexpr GroupMembershipRole kManager = "A";
inline constexpr GroupMembershipRole kMember = "R";
}  // namespace membership_role

namespace vault_type {
inline constexpr std::string_view kEveryone = "E";
// The only type whose display name UpdateVaultDisplayName replaces.
inline constexpr std::string_view kPersonal = "P";
inline constexpr std::string_view kTransfer = "T";
inline constexpr std::string_view kUserCreated = "U";
inline constexpr std::string_view kEnvironment = "D";
}  // namespace vault_type

namespace accessor_type {
// Whole words, unlike the other codes. They are stored in access entries and also appear in the
// error for a missing public key.
inline constexpr std::string_view kUser = "user";
inline constexpr std::string_view kGroup = "group";
}  // namespace accessor_type

namespace item_state {
// An active item is "N", whereas active accounts, users and groups are "A".
inline constexpr std::string_view kActive = "N";
inline constexpr std::string_view kArchived = "Y";
inline constexpr std::string_view kDeleted = "D";
}  // namespace item_state

}  // namespace qx::model
