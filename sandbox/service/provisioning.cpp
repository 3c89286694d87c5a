/*
 * Takes a new user from an account prepared by a provision manager to one that holds its own keys.
 * The steps run in a fixed order, each guarded by the state the last one left: create, start,
 * accept, then complete, with keys and personalVault giving the manager what complete needs.
 * Meanwhile User::Transfer keeps the first keyset, the transfer vault's ID and the token. The
 * user's own keyset replaces the first in accept, and complete puts the re-encrypted keys in place
 * and drops Transfer.
 */
#include <algorithm>

#include "base/list/list.h"
#include "sandbox/service/grants.h"

namespace qx::sandbox {
namespace {

namespace user_state = model::user_state;

// Stands for the new user's ID in a create request, as the ID is made only once the request has
// passed its checks. create then puts the real one in its place.
constexpr std::string_view kPlaceholder = "ANEWLYCREATEDTRANSFERUSER2";

Result<User*> userInTransfer(const Call& call, std::string_view state) {
  QX_TRY(call.Require(model::kPermissionProvisionPeople));
  User* user = QX_TRY(call.FindUser(call.Args[0]));
  // Both are needed: the state says which step is due, and the steps that follow read Transfer
  // without testing it.
  if (!user->Transfer || user->Record.State != state) return Fail("the user is in state {}", user->Record.State);
  return user;
}

Status checkNewUser(const Call& call, const model::ProvisionedUserRequest& request) {
  QX_TRY(CheckEmailAddress(request.User.Email));
  if (call.Stored.UserByEmail(request.User.Email) != nullptr || call.Stored.Vaults.contains(request.Vault.UUID)) {
    return Refusal(409);
  }
  // The first keyset has to be encrypted by the active keyset of a provision managers' group, or
  // no manager could open it later to pass on the keys.
  const auto holdsKeyset = [&](const auto& group) {
    return group.second.IsProvisionManagers() && group.second.ActiveKeysetUUID == request.Keyset.EncryptedBy;
  };
  if (std::none_of(call.Stored.Groups.begin(), call.Stored.Groups.end(), holdsKeyset)) {
    return Fail("the keyset is not encrypted to the provision managers");
  }
  if (request.Vault.Type != model::vault_type::kTransfer) return Fail("that is no transfer vault");
  for (const model::VaultAccess& entry : request.Vault.Access) QX_TRY(CheckEntry(call, entry));

  const auto& [vaults, groups] = request.Access;
  // The sizes are tested first, so that element 0 exists when it is read. create relies on there
  // being exactly one of each.
  if (vaults.size() != 1 || vaults[0].AccessorUUID != kPlaceholder || vaults[0].VaultUUID != request.Vault.UUID ||
      groups.size() != 1 || groups[0].MemberUUID != kPlaceholder) {
    return Fail("a new user gets the transfer vault and the team group");
  }
  QX_TRY(CheckAddressed(vaults[0], request.Keyset.UUID));
  return CheckAddressed(groups[0], *QX_TRY(call.FindGroup(groups[0].GroupUUID)), request.Keyset.UUID);
}

Result<Reply> create(Call& call) {
  QX_TRY(call.Require(model::kPermissionProvisionPeople));
  auto request = QX_TRY(call.Read<model::ProvisionedUserRequest>());
  QX_TRY(checkNewUser(call, request));

  const std::string uuid = NewUpperCaseID();
  // The keyset is stored twice on purpose: accept overwrites Keyset, while the copy in Transfer
  // still tells which keys wait to be re-encrypted.
  const User& user = call.Stored.Users[uuid] = {
      .Record = NewUserRecord(uuid, request.User, user_state::kTransferPending, model::user_type::kMember),
      .Auth = request.UserAuth,
      .Keyset = request.Keyset,
      .Transfer = {{request.Keyset, request.Vault.UUID}}};
  // Has to come before the entry is copied into the vault and the membership is joined, or both
  // would keep the placeholder.
  request.Access.Vaults[0].AccessorUUID = request.Access.Groups[0].MemberUUID = uuid;
  request.Vault.Access.push_back(request.Access.Vaults[0]);
  StoreNewVault(call.Stored, std::move(request.Vault));
  call.Stored.Join(request.Access.Groups[0]);
  return call.Stored.UserRecord(user);
}

Result<Reply> start(Call& call) {
  User* user = QX_TRY(userInTransfer(call, user_state::kTransferPending));
  user->Record.State = user_state::kTransferStarted;
  // accept takes this token in place of a session. A second start fails, since the user is no
  // longer pending.
  user->Transfer->Token = NewID();
  if (call.Stored.Invitee) call.Stored.Invitee(*user);
  return Reply();
}

Result<Reply> accept(Call& call) {
  const auto request = QX_TRY(call.Read<model::AcceptProvisionRequest>());
  User* user = QX_TRY(call.FindUser(request.UUID));
  // The caller has no session here, so the token has to vouch for the request. A wrong state, a
  // finished transfer and a wrong token all get the same 401.
  if (user->Record.State != user_state::kTransferStarted || !user->Transfer || user->Transfer->Token != request.Token) {
    return Refusal(401);
  }
  // Nothing has been written yet, so after an incomplete answer the same token can be used again.
  if (!request.Keyset || !request.Keyset->MUKParams() || !request.Device) return Fail("the answer is incomplete");
  user->Record.State = user_state::kTransferAccepted;
  user->Record.AccountKeyFormat = request.AccountKeyFormat;
  user->Record.AccountKeyUUID = request.AccountKeyUUID;
  user->Auth = request.UserAuth;
  user->Keyset = *request.Keyset;
  user->Devices.insert(request.Device->UUID);
  return Reply();
}

// What is still encrypted to the keyset that the provision managers hold.
model::TransferableKeys heldKeys(const State& state, const User& user) {
  model::TransferableKeys keys{.Keyset = user.Transfer->Keyset};
  for (const model::VaultAccess& entry : state.EntriesOf(user.Record.UUID)) {
    // With a first keyset K1 and the user's own K2, an entry encrypted by K1 is listed and one
    // encrypted by K2 is left out.
    if (entry.EncryptedBy != keys.Keyset->UUID) continue;
    keys.VaultKeys.push_back({entry.VaultUUID, entry.VaultKeySN, entry.EncryptedBy, entry.EncVaultKey});
  }
  for (const model::GroupMembership& membership : state.MembershipsOf(user.Record.UUID)) {
    if (membership.Keyset->EncryptedBy != keys.Keyset->UUID) continue;
    keys.GroupKeysets.push_back({membership.GroupUUID, membership.Keyset});
  }
  return keys;
}

Result<Reply> keys(Call& call) {
  return heldKeys(call.Stored, *QX_TRY(userInTransfer(call, user_state::kTransferAccepted)));
}

Result<Reply> personalVault(Call& call) {
  const User* user = QX_TRY(userInTransfer(call, user_state::kTransferAccepted));
  // A copy, so that trimming its access list leaves the stored vault alone. The caller sees only
  // entries that reach them, directly or through a group.
  model::Vault vault = QX_TRY(call.OpenVault(user->Transfer->VaultUUID))->Record;
  std::erase_if(vault.Access, [&](const model::VaultAccess& entry) {
    return !call.Stored.Reaches(entry.AccessorUUID, call.Session->UserUUID);
  });
  return vault;
}

Status checkMoved(const model::TransferableKeys& held, const model::TransferCompletionKeys& moved,
                  std::string_view keysetUUID) {
  // The key's own KID has to agree with EncryptedBy, since handOver stores both. For groups the
  // keyset must also stay the same one, with only its encryption changed.
  const auto sameVault = [&](const auto& before, const auto& after) {
    return before.VaultUUID == after.VaultUUID && after.EncryptedBy == keysetUUID && after.EncVaultKey &&
           after.EncVaultKey->KID == keysetUUID;
  };
  const auto sameGroup = [&](const auto& before, const auto& after) {
    return before.GroupUUID == after.GroupUUID && after.Keyset && after.Keyset->UUID == before.Keyset->UUID &&
           after.Keyset->EncryptedBy == keysetUUID;
  };
  // Compared pair by pair, in the order that keys lists them: for held vaults V1 and V2, an answer
  // of V1 alone or of V2, V1 is refused.
  if (!std::ranges::equal(held.VaultKeys, moved.VaultKeys, sameVault) ||
      !std::ranges::equal(held.GroupKeysets, moved.GroupKeysets, sameGroup)) {
    return Fail("not every key is encrypted to the user");
  }
  return {};
}

// Call only after checkMoved. The lookups and the vault key are used untested, because the moved
// keys are known to match entries that the user holds.
void handOver(State& state, const User& user, const model::TransferCompletionKeys& moved) {
  for (const model::TransferableVaultKey& key : moved.VaultKeys) {
    Vault& vault = state.Vaults.at(key.VaultUUID);
    auto* entry = list::Find(vault.Record.Access, user.Record.UUID, &model::VaultAccess::AccessorUUID);
    entry->EncryptedBy = key.EncryptedBy;
    entry->EncVaultKey = *key.EncVaultKey;
    ++vault.AccessVersion;
  }
  for (const model::TransferableGroupKeyset& key : moved.GroupKeysets) {
    auto& memberships = state.Groups.at(key.GroupUUID).Memberships;
    std::ranges::find(memberships, user.Record.UUID, &model::GroupMembership::MemberUUID)->Keyset = key.Keyset;
  }
}

Result<Reply> complete(Call& call) {
  State& state = call.Stored;
  User* user = QX_TRY(userInTransfer(call, user_state::kTransferAccepted));
  const auto [moved, personal] = QX_TRY(call.Read<model::ProvisionedUserCompletionRequest>());
  QX_TRY(checkMoved(heldKeys(state, *user), moved, user->Keyset.UUID));
  if (personal.UUID != user->Transfer->VaultUUID || personal.Type != model::vault_type::kPersonal ||
      !personal.EncAttrs) {
    return Fail("that is not the user's personal vault");
  }
  // Looked up before handOver, so that a missing vault cannot leave the keys half moved.
  model::Vault& vault = QX_TRY(Find(state.Vaults, personal.UUID))->Record;

  handOver(state, *user, moved);
  vault.Type = personal.Type;
  vault.EncAttrs = personal.EncAttrs;
  ++vault.AttrVersion;
  // Ends the managers' access to the vault. Their entries are encrypted by the keyset that also
  // encrypts the first keyset; the user's entry now names the user's own keyset and stays. This
  // reads Transfer, so it has to come before the reset.
  std::erase_if(vault.Access, [&](const model::VaultAccess& entry) {
    return entry.EncryptedBy == user->Transfer->Keyset.EncryptedBy;
  });
  user->Transfer.reset();
  user->Record.State = user_state::kActive;
  ++user->Record.KeysetVersion;
  return Reply();
}

}  // namespace

// accept is public because the new user cannot sign in yet; its bodies are therefore not sealed.
Routes ProvisioningRoutes() {
  return {
      {"POST /api/v1/provision/user", create},
      {"PUT /api/v1/provision/user/*/start", start},
      {"POST /api/v1/provision/user/accept", accept, Route::kPublic},
      {"GET /api/v1/provision/user/*/keys", keys},
      {"GET /api/v1/provision/user/*/personalvault", personalVault},
      {"PUT /api/v1/provision/user/*/complete", complete},
  };
}

}  // namespace qx::sandbox
