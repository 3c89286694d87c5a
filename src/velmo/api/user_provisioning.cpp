/*
 * Provisions users in three stages. Create registers a user with a temporary identity, whose
 * keyset is encrypted for the provision managers' group, and with a transfer vault, then starts
 * the provision. Accept generates the user's own identity and sends it without a signed-in client.
 * Confirm opens the temporary keyset with the managers' keyset, re-encrypts the vault keys and
 * group keysets to the user's own public key, and turns the transfer vault into a personal one.
 */
#include "security/crypto/muk.h"
#include "velmo/api/client.h"
#include "velmo/api/groups.h"
#include "velmo/api/keysets.h"
#include "velmo/api/new_identity.h"
#include "velmo/api/users.h"
#include "velmo/api/vaults.h"
#include "velmo/device/device.h"

namespace qx::api {
namespace {

// Stands for the user whom the request creates.
constexpr char kNewUserUUID[] = "ANEWLYCREATEDTRANSFERUSER2";

constexpr uint64_t kAllItemsACL = 0xF007F0;
// The same as kAllItemsACL but for the one extra bit 0x2: the last byte is 0xF2 instead of 0xF0.
constexpr uint64_t kOwnerACL = 0xF007F2;

// A group without a public key and a keyset that is not at hand give the same error. Create must
// call this before newTransferVault, which dereferences the managers' group without a check of its
// own.
Result<std::shared_ptr<const crypto::Keyset>> managersKeyset(KeysetController& keysets,
                                                             const std::optional<model::Group>& managers) {
  if (!managers) return ErrNoProvisionManagerGroup;
  auto keyset = managers->PubKey ? QX_TRY(keysets.KeysetWithKID(managers->PubKey->KID)) : nullptr;
  if (!keyset) return Fail("user provision failed, unable to find provision mananger group keyset");
  return keyset;
}

// Opens the vault to two groups, the managers and the recovery group. The user's own access is
// added later, in Create.
Result<local::DecryptedVault> newTransferVault(const GroupAPI& groups, const model::ProvisioningAccountDetails& details,
                                               const NewUser& user) {
  auto forManagers = QX_TRY(local::NewGroupVaultAccessDescriptor(*details.PMGroup, kAllItemsACL));
  if (!details.RecoveryGroup) return Fail("Unable to fetch recovery group");
  // Fetched again to ask for the public key, which the access descriptor is made from. A record
  // with an empty UUID counts as not found.
  const auto recovery = QX_TRY(groups.GetByUUID(details.RecoveryGroup->UUID, {model::group_attr::kPubkey}));
  if (recovery.UUID.empty()) return Fail("Unable to find Recovery group");
  auto forRecovery = QX_TRY(local::NewGroupVaultAccessDescriptor(recovery, kRecoveryGroupACL));

  const std::string owner = user.LastName.empty() ? user.Name : user.Name + " " + user.LastName;
  const std::string_view kind = model::PersonalVaultName(details.AccountType);
  // Only a final lowercase "s" drops the second one: "Ann Lee" gives "Ann Lee's", while "Ann
  // Jones" gives "Ann Jones'".
  const std::string name = fmt::format("{}{} {} Vault", owner, owner.ends_with('s') ? "'" : "'s", kind);
  auto vault = QX_TRY(local::NewVault(name, model::vault_type::kTransfer, {forManagers, forRecovery}));
  vault.Attrs.Desc = fmt::format("Your individual vault for all your {} items.", kind);
  return vault;
}

Result<model::GroupMembership> newTeamMembership(KeysetController& keysets, const std::optional<model::Group>& team,
                                                 const crypto::KeysetV1& member) {
  if (!team) return Fail("group {} not found", model::group_type::kTeamMembers);
  const auto held = QX_TRY(keysets.KeysetWithKID(team->ActiveKeysetUUID));
  if (!held) return Fail("unable to find team group keyset with uuid {}", team->ActiveKeysetUUID);
  const crypto::KeysetV1* keyset = QX_TRY(held->AsV1(), "team group keyset {}", team->ActiveKeysetUUID);
  // The user has no UUID until the service answers, so the placeholder goes with the public key of
  // the temporary keyset.
  const model::PersonPublicKey key{kNewUserUUID, member.EncryptionKeyPair.PubKey().JWK()};
  auto membership =
      QX_TRY(GroupAPI::NewGroupMembershipWithKeys(team->UUID, *keyset, key, model::membership_role::kMember));
  membership.Version = 1;
  return membership;
}

// With a last name, the given name goes into FirstName and Name stays empty. Without one it goes
// into Name, and FirstName stays empty.
model::UserRegistration registrationOf(const NewUser& user, const crypto::SecretKey& secretKey) {
  model::UserRegistration registration{.Email = user.Email,
                                       .LastName = user.LastName,
                                       .AccountKeyFormat = secretKey.Format(),
                                       .AccountKeyUUID = secretKey.UUID(),
                                       .Language = user.Language};
  (user.LastName.empty() ? registration.Name : registration.FirstName) = user.Name;
  return registration;
}

// EncryptedBy says which keyset opens this one. Create encrypted it for the managers, so whoever
// confirms must have their group's keyset at hand.
Result<crypto::KeysetV1> openTransferKeyset(KeysetController& keysets, const model::TransferableKeys& keys) {
  if (!keys.Keyset) return crypto::ErrMissingKeyset;
  const auto managers = QX_TRY(keysets.KeysetWithKID(keys.Keyset->EncryptedBy));
  if (!managers) return Fail("user provision completion failed, unable to find provision mananger group keyset");
  return keys.Keyset->DecryptV1(*managers);
}

// Changes copies of the lists and returns them only when every key has been moved, so a failure
// leaves the input as it was and gives no half-moved result.
Result<model::TransferCompletionKeys> reEncrypt(const model::TransferableKeys& keys, const crypto::KeysetV1& from,
                                                const crypto::RSAPublicKey& to) {
  model::TransferCompletionKeys moved{keys.VaultKeys, keys.GroupKeysets};
  for (model::TransferableVaultKey& vault : moved.VaultKeys) {
    if (!vault.EncVaultKey) return crypto::ErrMissingMessage;
    const auto key = crypto::SecretBytes::Take(QX_TRY(from.DecryptV1(*vault.EncVaultKey)));
    vault.EncVaultKey = QX_TRY(to.EncryptV1(key));
    // Has to change together with the encrypted key, as the copied value still names the old one.
    vault.EncryptedBy = to.KID;
  }
  for (model::TransferableGroupKeyset& group : moved.GroupKeysets) {
    if (!group.Keyset) return crypto::ErrMissingKeyset;
    const auto keyset = QX_TRY(group.Keyset->DecryptV1(from));
    group.Keyset = QX_TRY(keyset.EncryptSelf(to));
  }
  return moved;
}

}  // namespace

Result<model::User> UserAPI::Create(const model::ProvisioningAccountDetails& details, const NewUser& user) const {
  KeysetController& keysets = hub_.KeysetController();
  const auto managers = QX_TRY(managersKeyset(keysets, details.PMGroup));
  // It only holds the user's keys until the user has made an identity of their own.
  const auto identity = QX_TRY(NewIdentity::Generate(user.Email));
  const auto vault = QX_TRY(newTransferVault(hub_.Groups(), details, user));

  model::ProvisionedUserRequest request{.User = registrationOf(user, identity.SecretKey), .UserAuth = identity.Auth};
  // Encrypted for the managers rather than under a MUK, because it is their keyset that opens it
  // again in Confirm.
  request.Keyset = QX_TRY(identity.Keyset.EncryptSelf(*managers));
  request.Vault = QX_TRY(vault.Encrypt());
  // Made with the temporary keyset, so this vault key is among those that have to be moved to the
  // user's own key later.
  request.Access.Vaults.push_back(
      QX_TRY(vault.NewVaultAccess(model::accessor_type::kUser, kNewUserUUID, kOwnerACL, identity.Keyset)));
  request.Access.Groups.push_back(QX_TRY(newTeamMembership(keysets, details.TeamMembersGroup, identity.Keyset)));

  auto created = QX_TRY(client_.Send<model::User>(endpoint::CreateUserProvision(request)));
  // Needs the UUID that the service has just given. An error here comes after the user has been
  // created.
  QX_TRY(StartProvision(created.UUID, user.StartWithToken));
  return created;
}

Status UserAPI::StartProvision(std::string_view uuid, bool withToken) const {
  return client_.Send(endpoint::StartUserProvision(uuid, withToken));
}

// The password and secret key are generated here and handed back to the caller, who needs both to
// sign in later. The request itself carries the secret key's format and UUID, and the keyset
// encrypted under the MUK.
Result<AcceptedCredentials> UserAPI::Accept(std::string_view email, std::string_view serverURL, std::string_view uuid,
                                            std::string_view token) {
  const auto identity = QX_TRY(NewIdentity::Generate(email));
  const auto muk = QX_TRY(crypto::GenerateNewMUK(email, identity.Password, identity.SecretKey));
  model::AcceptProvisionRequest request{.UUID = std::string(uuid),
                                        .Token = std::string(token),
                                        .AccountKeyFormat = identity.SecretKey.Format(),
                                        .AccountKeyUUID = identity.SecretKey.UUID(),
                                        .Language = "en",
                                        .UserAuth = identity.Auth};
  request.Keyset = QX_TRY(identity.Keyset.EncryptSelf(muk));
  request.Device = QX_TRY(device::CurrentDevice()).ModelDevice;

  // There is no session yet whose keys could authenticate or encrypt the request, so it names the
  // provision by UUID and token instead.
  request::Request call = QX_TRY(endpoint::AcceptUserProvision(request).RequestWithoutMAC(serverURL));
  QX_TRY(call.DoUnencrypted());
  return AcceptedCredentials{identity.Password, crypto::SecretBytes::Take(identity.SecretKey.String())};
}

// All keys are converted before the one completing request goes out, so an earlier failure leaves
// the provision uncompleted.
Status UserAPI::Confirm(std::string_view accountType, const model::PersonPublicKey& user) const {
  if (!user.PubKey) return Fail("cannot confirm user {}: missing public key", user.UUID);
  const auto keys = QX_TRY(client_.Send<model::TransferableKeys>(endpoint::UserTransferableKeys(user.UUID)));
  local::DecryptedVault vault = QX_TRY(hub_.Vaults().GetTransferPersonal(user.UUID));
  vault.Attrs.Name = model::PersonalVaultName(accountType);
  // The type is held in two places and both must change. Like the name, it is set before Encrypt
  // so that the encrypted vault carries it.
  vault.Attrs.Type = vault.Type = model::vault_type::kPersonal;

  model::ProvisionedUserCompletionRequest completion;
  completion.PersonalVault = QX_TRY(vault.Encrypt());
  const auto holder = QX_TRY(openTransferKeyset(hub_.KeysetController(), keys));
  const auto ownKey = QX_TRY(crypto::RSAPublicKeyFromJWK(*user.PubKey));
  completion.ProvisionedKeys = QX_TRY(reEncrypt(keys, holder, ownKey));
  return client_.Send(endpoint::CompleteUserProvision(user.UUID, completion));
}

}  // namespace qx::api
