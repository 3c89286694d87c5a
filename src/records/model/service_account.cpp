/*
 * Narrows a full service account record to the two smaller shapes that other code works with. Both
 * conversions copy, so the results don't depend on the source afterwards.
 */
#include "records/model/service_account.h"

namespace qx::model {

ServiceAccountPartialUser ServiceAccountUser::ToPartialServiceAccountUser() const {
  const PartialUser summary{
      .UUID = UUID,
      .FirstName = FirstName,
      .LastName = LastName,
      .Name = Name,
      .Email = Email,
      .Avatar = Avatar,
      .State = State,
      .Type = Type,
      .CombinedPermissions = CombinedPermissions,
  };
  // Filled by position, base first. CreatorUUID and ServiceAccountType are both strings, so
  // reordering them in the struct would swap their values without an error.
  return {summary, CreatedAt, CreatorUUID, ServiceAccountType, TokensVersion};
}

// Drops what a Person has no place for here, such as tokens, billables and expiry.
Person ServiceAccountUser::ToPerson() const {
  return {
      .UUID = UUID,
      .CreatedAt = CreatedAt,
      .UpdatedAt = UpdatedAt,
      .LastAuthAt = LastAuthAt,
      .AttrVersion = AttrVersion,
      .KeysetVersion = KeysetVersion,
      .State = State,
      .Type = Type,
      .FirstName = FirstName,
      .LastName = LastName,
      .Name = Name,
      .Email = Email,
      .Avatar = Avatar,
      .Language = Language,
      .Memberships = Memberships,
      .VaultAccess = VaultAccess,
      .Activities = Activities,
      .CombinedPermissions = CombinedPermissions,
  };
}

}  // namespace qx::model
