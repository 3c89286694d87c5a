#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/model/attributes.h"
#include "records/model/provisioning.h"
#include "records/model/user.h"
#include "security/crypto/secret_bytes.h"
#include "velmo/api/hub.h"
#include "velmo/endpoint/people.h"

namespace qx::api {

struct ConfirmProgress {
  uint32_t TotalCount = 0;
  uint32_t ProcessedCount = 0;
};

// Someone to be provisioned.
struct NewUser {
  std::string Email;
  std::string Name;  // the first name, when there is a last one
  std::string LastName;
  std::string Language;
  bool StartWithToken = false;
};

// All that an accepted user has to sign in with. Nobody else has a copy.
struct AcceptedCredentials {
  crypto::SecretBytes Password;
  crypto::SecretBytes SecretKey;  // in its display form
};

// The form in which a user is sent to be changed. The time of the last sign-in is left out.
model::Person PersonOf(model::User user);

class UserAPI final : public Resource {
 public:
  using Attributes = std::vector<model::UserAttribute>;
  using List = std::vector<model::PartialUser>;
  using Resource::Resource;

  // An unknown user is the service's error, with code 404, for the first and nothing for the second.
  Result<model::User> GetByUUID(std::string_view uuid, const Attributes& attributes = {}) const;
  // The user that a lookup found by that name or address: a record that no longer answers to it fails, naming it.
  Result<model::User> GetFound(std::string_view uuid, std::string_view foundAs,
                               const Attributes& attributes = {}) const;
  Result<std::optional<model::Person>> GetPerson(std::string_view uuid, const Attributes& attributes = {}) const;
  // May have fewer records than were asked for.
  Result<std::vector<model::PersonPublicKey>> GetPeoplePubKeys(const std::vector<std::string>& uuids) const;

  // Lists may come from a replica that lags, and a refused session is not renewed for them.
  Result<List> GetAll() const;  // members and guests
  Result<List> GetAllFiltered(const endpoint::UsersFilter& filter) const;
  Result<List> GetWithType(std::string_view type) const;
  Result<List> GetWithState(std::string_view state) const;
  Result<List> GetByGroup(const model::Group& group) const;
  Result<List> GetByVault(std::string_view vaultUUID) const;
  Result<std::optional<model::PartialUser>> GetByEmail(std::string_view email) const;

  Status ChangeName(const model::Person& person) const;
  Status ChangeLanguage(const model::Person& person) const;
  Status ProposeEmailChange(const model::Person& person) const;
  Status ChangeFarwendMode(std::string_view uuid, bool enable) const;
  Status Suspend(std::string_view uuid, bool deauthorizeDevices, int64_t delaySeconds) const;
  Status SuspendProvisionedUser(std::string_view uuid) const;
  Status Reactivate(std::string_view uuid) const;
  Status BeginRecovery(const std::vector<std::string>& uuids) const;
  Status Delete(std::string_view uuid) const;

  // A member also joins the team group, and so must have been fetched with a public key.
  Status ConfirmPendingUser(const model::User& user) const;
  Status ConfirmInvitedUser(const model::User& user, std::vector<model::GroupMembership> memberships) const;
  // Everyone who is pending or has accepted a transfer. Reports after each page, and ends the line of those reports on
  // standard error, even when there were none.
  Status ConfirmAll(const std::function<void(ConfirmProgress)>& progress = {}) const;

  // Provisioning, in its order. Create also starts it, and needs the keyset of the provision managers.
  Result<model::User> Create(const model::ProvisioningAccountDetails& details, const NewUser& user) const;
  Status StartProvision(std::string_view uuid, bool withToken) const;
  // The invited user's own step, which has no session.
  static Result<AcceptedCredentials> Accept(std::string_view email, std::string_view serverURL, std::string_view uuid,
                                            std::string_view token);
  // Hands the keys that were held for a user in state kTransferAccepted over to that user's own key.
  Status Confirm(std::string_view accountType, const model::PersonPublicKey& user) const;

 private:
  Result<endpoint::GetUsersResponse> getAllUsers(const endpoint::UsersFilter& filter) const;
  Status confirmPage(const List& users, std::string_view accountType, std::string_view teamUUID,
                     const crypto::KeysetV1& teamKeyset) const;
};

}  // namespace qx::api
