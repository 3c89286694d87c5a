#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "records/model/account.h"
#include "records/model/attributes.h"
#include "records/model/group.h"
#include "velmo/api/hub.h"
#include "velmo/endpoint/groups.h"

namespace qx::api {

inline constexpr Sentinel ErrNoProvisionManagerGroup{"No Provisioning Manager's Group"};

// The recovery group's entry on a vault: it holds the key, and has no right to the items.
inline constexpr uint64_t kRecoveryGroupACL = 0x1;

// Owners and external account managers manage whatever they are given access to.
bool AlwaysManages(const model::Group& group);

class GroupAPI final : public Resource {
 public:
  using Attributes = std::vector<model::GroupAttribute>;
  using Resource::Resource;

  Result<std::vector<model::Group>> GetAll() const;
  // An unknown group is the service's error, with code 404.
  Result<model::Group> GetByUUID(std::string_view uuid, const Attributes& attributes = {}) const;
  // The group that a lookup found by that name: a record that no longer answers to it fails, naming it.
  Result<model::Group> GetFound(std::string_view uuid, std::string_view foundAs,
                                const Attributes& attributes = {}) const;
  // The groups with an entry on the vault, each with its vault access. The record must hold its accessors.
  Result<std::vector<model::Group>> GetByVault(std::string_view vaultUUID) const;
  Result<std::vector<model::Group>> GetByVaultModel(const model::VaultInfo& vault) const;
  // The user must have been fetched with memberships.
  Result<std::vector<model::Group>> GetByUser(const model::User& user) const;
  // The first of the account's groups that may provision people without being owners or administrators.
  Result<model::Group> GetProvisionManagerGroup(const model::Account& account, const Attributes& attributes = {}) const;
  // Null when the signed-in user does not hold it.
  Result<std::shared_ptr<const crypto::KeysetV1>> KeysetForGroup(const model::Group& group) const;

  // The signed-in user becomes the group's manager. The result is the record as it was sent, without state or version.
  Result<model::Group> Create(std::string_view name, std::string_view description) const;
  Status Delete(const model::Group& group) const;
  // Empties the record's memberships and vault access, as they are not to be sent.
  Status UpdateAttributes(model::Group& group) const;
  Status UpdatePermissions(const model::Group& group) const;

  // These two make a record for another request, and send nothing. The user needs memberships and a public key.
  Result<model::GroupMembership> NewGroupMembership(const model::Group& group, const model::User& user,
                                                    model::GroupMembershipRole role) const;
  static Result<model::GroupMembership> NewGroupMembershipWithKeys(std::string_view groupUUID,
                                                                   const crypto::KeysetV1& groupKeyset,
                                                                   const model::PersonPublicKey& member,
                                                                   model::GroupMembershipRole role);

  Status UpdateGroupMembershipRole(const model::User& user, const model::Group& group,
                                   model::GroupMembershipRole role) const;
  // Those added become plain members. Even a removal needs the group's keyset, as a member or through recovery.
  Status BulkGroupMembershipChangeReq(const std::vector<model::PersonPublicKey>& add,
                                      const std::vector<std::string>& remove, const model::Group& group) const;
  // In batches of at most 100 changes. Those before a failure stay applied.
  Status PatchGroupMemberships(const model::Group& group, endpoint::GroupMembershipChangeRequest change) const;

 private:
  Result<crypto::KeysetV1> getActiveGroupKeyset(const model::Group& group) const;
};

}  // namespace qx::api
