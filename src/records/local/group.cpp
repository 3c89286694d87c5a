/*
 * Builds the record of a new group in memory, with the group's keyset encrypted once for the
 * creator and once for recovery, and its public key placed beside them in readable form.
 */
#include "records/local/group.h"

#include "core/uuid/uuid.h"

namespace qx::local {

Result<model::Group> NewGroup(std::string_view type, std::string_view name, std::string_view description,
                              std::string_view creatorUUID, const crypto::KeysetV1& creatorKeyset,
                              const crypto::KeysetV1& groupKeyset, const crypto::RSAPublicKey& recoveryKey) {
  const std::string id = QX_TRY(uuid::New()).Short();
  // Both copies are made before the record is put together, so a failure returns an error and no
  // partly filled group.
  auto forCreator = QX_TRY(groupKeyset.EncryptSelf(creatorKeyset));
  auto forRecovery = QX_TRY(groupKeyset.EncryptSelf(recoveryKey));
  // One reading of the clock serves the group and the membership, so their four times are equal.
  const time::Time now = time::Time::Now();
  return model::Group{
      .UUID = id,
      .Type = std::string(type),
      .Name = std::string(name),
      .Desc = std::string(description),
      .CreatedAt = now,
      .UpdatedAt = now,
      .ActiveKeysetUUID = groupKeyset.UUID,
      .Memberships = {{
          .GroupUUID = id,
          .MemberUUID = std::string(creatorUUID),
          .CreatedAt = now,
          .UpdatedAt = now,
          .State = std::string(model::group_state::kActive),
          .Role = std::string(model::membership_role::kManager),
          .Keyset = std::move(forCreator),
      }},
      .PubKey = groupKeyset.EncryptionKeyPair.PubKey().JWK(),
      .RecoverableKeyset = std::move(forRecovery),
  };
}

}  // namespace qx::local
