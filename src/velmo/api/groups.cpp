/*
 * Reads, creates, changes and deletes groups. Lookups by user, by vault and for the provision
 * managers all end in GetByUUID and so in GetFound, which also passes on the versions seen. Create
 * and Delete are logged changes: they ask the hub for the trust log first and send through
 * SendLoggedChange, with a function that builds the request around the log entry. The two updates
 * are sent directly, without a log entry.
 */
#include "velmo/api/groups.h"

#include "records/local/group.h"
#include "security/keygen/keygen.h"
#include "velmo/api/account.h"
#include "velmo/api/keysets.h"
#include "velmo/api/logged_change.h"
#include "velmo/api/vaults.h"

namespace qx::api {
namespace {

// Expects an account fetched with its recovery group, and so with exactly one group. Any other
// count fails, as does a group of another type, so that a new group's keys are not handed to the
// wrong one.
Result<crypto::RSAPublicKey> recoveryKey(const model::Account& account) {
  constexpr std::string_view kNoKey = "unable to retrieve recovery group public key";
  if (account.Groups.size() != 1) return Fail(kNoKey);
  const model::Group& group = account.Groups.front();
  if (group.Type != model::group_type::kRecovery) return Fail("unable to retrieve recovery group");
  if (!group.PubKey) return Fail(kNoKey);
  return crypto::RSAPublicKeyFromJWK(*group.PubKey);
}

}  // namespace

bool AlwaysManages(const model::Group& group) {
  return group.Type == model::group_type::kOwners || group.Type == model::group_type::kExternalAccountManagers;
}

GroupAPI& Hub::Groups() { return resource<GroupAPI>(); }

// Taken from the account's record, not from a request for each group; the groups carry what that
// record gives.
Result<std::vector<model::Group>> GroupAPI::GetAll() const {
  return QX_TRY(hub_.Account().GetInfo({model::account_attr::kGroups})).Groups;
}

Result<model::Group> GroupAPI::GetByUUID(std::string_view uuid, const Attributes& attributes) const {
  return GetFound(uuid, {}, attributes);
}

Result<model::Group> GroupAPI::GetFound(std::string_view uuid, std::string_view foundAs,
                                        const Attributes& attributes) const {
  model::Group group = QX_TRY(client_.Send<model::Group>(endpoint::GetGroup(uuid, attributes, foundAs)));
  // Reached only after a successful read, since a failed one returns above.
  hub_.TellKnown();
  return group;
}

// Asks for the vault with its accessors, which GetByVaultModel walks; a caller that already holds
// such a record can go there directly.
Result<std::vector<model::Group>> GroupAPI::GetByVault(std::string_view vaultUUID) const {
  const auto vault = QX_TRY(hub_.Vaults().GetByUUIDEncrypted(vaultUUID, {model::vault_attr::kAccessors}));
  if (!vault) return VaultNotFound();
  return GetByVaultModel(*vault);
}

Result<std::vector<model::Group>> GroupAPI::GetByVaultModel(const model::VaultInfo& vault) const {
  std::vector<model::Group> groups;
  // Entries of other accessor types are skipped. Each group costs a read of its own, and the first
  // that fails discards those already gathered.
  for (const model::VaultAccess& access : vault.Access) {
    if (access.AccessorType != model::accessor_type::kGroup) continue;
    groups.push_back(QX_TRY(GetByUUID(access.AccessorUUID, {model::group_attr::kVaultAccess})));
  }
  return groups;
}

Result<std::vector<model::Group>> GroupAPI::GetByUser(const model::User& user) const {
  std::vector<model::Group> groups;
  // One read for each membership, in the order of the user's record. A user without memberships
  // gives an empty list, not an error.
  for (const model::GroupMembership& membership : user.Memberships) {
    groups.push_back(QX_TRY(GetByUUID(membership.GroupUUID)));
  }
  return groups;
}

Result<model::Group> GroupAPI::GetProvisionManagerGroup(const model::Account& account,
                                                        const Attributes& attributes) const {
  // Only the first matching group is read; if that fails, no later one is tried. The failure
  // carries the text of the read's error, while an account with no such group gives the sentinel,
  // which callers can tell apart.
  for (const model::Group& group : account.Groups) {
    if (!group.IsProvisionManagers()) continue;
    Result<model::Group> read = GetByUUID(group.UUID, attributes);
    if (!read) return Fail("user provision failed, unable to fetch {} group: {}", group.Name, read.error().Message());
    return read;
  }
  return ErrNoProvisionManagerGroup;
}

Result<std::shared_ptr<const crypto::KeysetV1>> GroupAPI::KeysetForGroup(const model::Group& group) const {
  const auto keyset = QX_TRY(hub_.KeysetController().KeysetWithKID(group.ActiveKeysetUUID),
                             "failed to load keyset {} for group {}", group.ActiveKeysetUUID, group.UUID);
  if (!keyset) return nullptr;
  // The result points at the V1 keyset but shares ownership of the keyset that contains it, so it
  // stays valid after the local pointer is gone.
  return std::shared_ptr<const crypto::KeysetV1>(keyset, QX_TRY(keyset->AsV1()));
}

// Everything that can fail without changing the account comes before the send: the recovery key,
// the signed-in user, their active keyset and the new group's own keyset.
Result<model::Group> GroupAPI::Create(std::string_view name, std::string_view description) const {
  const auto account = QX_TRY(hub_.Account().GetInfo({model::account_attr::kRecoveryGroup, model::account_attr::kMe}));
  const auto recovery = QX_TRY(recoveryKey(account));
  if (!account.Me) return ErrNoSignedInUser;
  const auto mine = QX_TRY(hub_.KeysetController().RequireActiveKeyset());
  const auto keyset = QX_TRY(keygen::GenerateKeysetV1());
  model::Group group = QX_TRY(
      local::NewGroup(model::group_type::kUserDefined, name, description, account.Me->UUID, *mine, keyset, recovery));

  const auto log = QX_TRY(hub_.TrustLog());
  trustlog_action::AddGroup action{.UUID = group.UUID, .KeysetUUID = keyset.UUID, .EncPubKey = *group.PubKey};
  // An account without a trust log has no verifier to compute; the action then goes on without
  // one, next to a null log.
  if (log) {
    action.SymmetricKeyVerifier = QX_TRY(log->ComputeGroupSymmetricKeyVerifier(keyset.SymKey.JWK()),
                                         "failed to compute group symmetric key verifier");
  }
  QX_TRY(SendLoggedChange(client_, log.get(), {action},
                          [&](std::string_view entry) { return endpoint::CreateGroup(group, entry); }));
  return group;
}

// Only the record's UUID is used, once in the logged action and once in the request, so the rest
// of it may be out of date.
Status GroupAPI::Delete(const model::Group& group) const {
  const auto log = QX_TRY(hub_.TrustLog());
  return SendLoggedChange(client_, log.get(), {trustlog_action::RemoveGroup{group.UUID}},
                          [&](std::string_view entry) { return endpoint::DeleteGroup(group.UUID, entry); });
}

// The lists are cleared in the caller's own record before the send, and stay empty even when the
// send fails. A caller that needs them later must keep a copy.
Status GroupAPI::UpdateAttributes(model::Group& group) const {
  group.Memberships.clear();
  group.VaultAccess.clear();
  return client_.Send(endpoint::UpdateGroupAttributes(group));
}

Status GroupAPI::UpdatePermissions(const model::Group& group) const {
  return client_.Send(endpoint::UpdateGroupPermissions(group));
}

}  // namespace qx::api
