#include <algorithm>

#include "records/model/permissions.h"
#include "sandbox/service/grants.h"
#include "sandbox/service/trust_log.h"

namespace qx::sandbox {
namespace {

namespace account_type = model::service_account_type;
using CreateRequest = model::CreateServiceAccountRequest;
using Reservation = model::CreateServiceAccountPreflightResponse;
using TokenRequest = model::RegisterServiceAccountTokenRequest;

constexpr std::string_view kPlaceholder = "NEWLYCREATEDSERVICEACCOUNT";

ObjectStore& userManagedStore(State& state) { return state.Objects[std::string(objects::kObjectTypeUserManaged)]; }

model::ServiceAccountUser recordOf(const Call& call, const User& user) {
  model::ServiceAccountUser record{call.Stored.UserRecord(user, call.Words())};
  if (const auto& account = user.ServiceAccount) {
    record.CreatorUUID = account->CreatorUUID;
    record.ServiceAccountType = account->Type;
    record.TokensVersion = account->TokensVersion;
    record.ExpiresAt = account->ExpiresAt;
    record.Permissions = user.Record.CombinedPermissions;
  }
  return record;
}

Result<User*> findAccount(const Call& call, std::string_view uuid) {
  User* user = QX_TRY(call.FindUser(uuid));
  if (!user->ServiceAccount) return Refusal(404);
  return user;
}

// For an administrator, or for someone who has been given the account's signing key.
Result<User*> accountForTokens(const Call& call, std::string_view uuid) {
  User* user = QX_TRY(findAccount(call, uuid));
  const ObjectStore& store = call.Stored.Objects[std::string(objects::kObjectTypeConnect)];
  for (const auto& access : store.Accessors) {
    const auto opens = [&](const auto& copy) { return copy.ObjectUUID == uuid && copy.EncryptedBy == access.KID; };
    if (call.Stored.Reaches(access.AccessorUUID, call.Session->UserUUID) && std::ranges::any_of(store.Data, opens)) {
      return user;
    }
  }
  QX_TRY(call.Require(model::kPermissionAdmin));
  return user;
}

Result<Reply> list(Call& call) {
  model::GetServiceAccountsResponse reply;
  for (const auto& [id, user] : call.Stored.Users) {
    if (findAccount(call, id)) reply.ServiceAccounts.push_back(recordOf(call, user).ToPartialServiceAccountUser());
  }
  std::ranges::stable_sort(reply.ServiceAccounts, {}, &model::PartialUser::Name);
  return reply;
}

// It answers for people too, and leaves the type to the client.
Result<Reply> get(Call& call) { return recordOf(call, *QX_TRY(Find(call.Stored.Users, call.Args[0]))); }

Result<Reply> preflight(Call& call) {
  QX_TRY(call.Require(model::kPermissionAdmin));
  const std::string& type = call.Args[0];
  Reservation reserved{NewID() + "@service-accounts.example", NewUpperCaseID(), NewID()};
  if (type == account_type::kUserManaged) {
    reserved.ThrottleKey = NewID();
    for (const auto& access : userManagedStore(call.Stored).Accessors) {
      reserved.Accessors.push_back({access.State,
                                    access.ObjectType,
                                    access.AccessorUUID,
                                    access.AccessorType,
                                    access.KID,
                                    access.PubKey,
                                    {},
                                    access.CreatedAt,
                                    access.UpdatedAt,
                                    access.ACL});
    }
  } else if (type != account_type::kConnect && type != account_type::kDataStreaming) {
    return Fail("there is no service-account type {}", Quote(type));
  }
  return call.Stored.Reservations[reserved.Token] = reserved;
}

Status checkAccess(const Call& call, const CreateRequest& request) {
  for (const model::VaultAccess& entry : request.Access.Vaults) {
    const Vault* vault = QX_TRY(call.OpenVault(entry.VaultUUID, model::permission::kManageVault));
    if (vault->Record.Type != model::vault_type::kUserCreated) return Refusal(403);
    if (entry.AccessorUUID != kPlaceholder) return Fail("an entry is not the new account's");
    QX_TRY(CheckAddressed(entry, request.Keyset.UUID));
  }
  for (const model::GroupMembership& membership : request.Access.Groups) {
    const model::Group* group = QX_TRY(call.FindGroup(membership.GroupUUID));
    QX_TRY(RequireManagerOf(call, *group));
    if (membership.MemberUUID != kPlaceholder) return Fail("a membership is not the new account's");
    QX_TRY(CheckAddressed(membership, *group, request.Keyset.UUID));
  }
  return {};
}

Status checkAgainst(const Reservation& reserved, const CreateRequest& request) {
  if (request.UserRegistration.UUID != reserved.UUID || request.UserRegistration.Email != reserved.Email) {
    return Fail("that account was not reserved");
  }
  if ((request.ThrottleKeyData ? request.ThrottleKeyData->TokenUUID : "") != reserved.ThrottleKey) {
    return Fail("that throttle key was not reserved");
  }
  const bool hasExtras = request.ExpiresIn != 0 || request.Permissions != 0 || !request.ObjectData.empty();
  if ((hasExtras && request.ServiceAccountType != account_type::kUserManaged) ||
      (request.Permissions & ~model::kPermissionCreateVault) != 0) {
    return Fail("an account of type {} cannot have that", request.ServiceAccountType);
  }
  return {};
}

Status addToken(const State& state, User& user, const TokenRequest& request) {
  const auto& info = request.TokenInfo;
  if (!info || info->SignatureHash.empty() || request.Subject != user.Record.UUID ||
      request.AccountUUID != state.Account.UUID || !user.Keyset.SPubKey || request.KID != user.Keyset.SPubKey->KID) {
    return Fail("that is no token of service account {}", user.Record.UUID);
  }
  user.ServiceAccount->Tokens.push_back({request.Name, "A", request.KID, *info, info->Expiry, Now()});
  ++user.ServiceAccount->TokensVersion;
  return {};
}

User newAccount(const Call& call, const CreateRequest& request) {
  const auto& registration = request.UserRegistration;
  User user{.Record = NewUserRecord(registration.UUID, registration, model::user_state::kActive,
                                    model::user_type::kServiceAccount),
            .Auth = request.UserAuth,
            .Keyset = request.Keyset,
            .ServiceAccount = {{request.ServiceAccountType, call.Session->UserUUID, {}, request.ThrottleKeyData}}};
  user.Record.CombinedPermissions = request.Permissions;
  if (request.ExpiresIn != 0) user.ServiceAccount->ExpiresAt = Now() + std::chrono::nanoseconds(request.ExpiresIn);
  return user;
}

Result<Reply> create(Call& call) {
  QX_TRY(call.Require(model::kPermissionAdmin));
  State& state = call.Stored;
  auto request = QX_TRY(call.Read<CreateRequest>());
  QX_TRY(checkAgainst(*QX_TRY(Find(state.Reservations, request.PreflightToken)), request));
  QX_TRY(checkAccess(call, request));
  User user = newAccount(call, request);
  if (request.RegisterSAToken) QX_TRY(addToken(state, user, *request.RegisterSAToken));

  const std::string uuid = user.Record.UUID;
  QX_TRY(LogChange(call, "AddUser", {uuid}));
  state.Reservations.erase(request.PreflightToken);
  state.Users[uuid] = std::move(user);
  for (model::VaultAccess& entry : request.Access.Vaults) {
    entry.AccessorUUID = uuid;
    Vault& vault = state.Vaults.at(entry.VaultUUID);
    vault.Record.Access.push_back(entry);
    ++vault.AccessVersion;
  }
  for (model::GroupMembership& membership : request.Access.Groups) {
    membership.MemberUUID = uuid;
    state.Join(membership);
  }
  for (const model::ObjectData& copy : request.ObjectData) {
    const model::EncryptedObjectDataValueTransition value{copy.Data.value_or(model::EncryptedObjectDataValue())};
    userManagedStore(state).Data.push_back({copy.ObjectType, copy.ObjectUUID, value, copy.EncryptedBy, copy.ACL});
  }
  return state.UserRecord(state.Users.at(uuid));
}

// The limits are reported, but nobody is held to them.
Result<Reply> rateLimits(Call& call) {
  if (call.Args[0] != call.Session->UserUUID) QX_TRY(call.Require(model::kPermissionAdmin));
  const ServiceAccount& account = *QX_TRY(findAccount(call, call.Args[0]))->ServiceAccount;
  uint32_t total = 0;
  for (const auto& [id, user] : call.Stored.Users) {
    if (user.ServiceAccount) total += user.ServiceAccount->Reads + user.ServiceAccount->Writes;
  }
  const auto limit = [](const char* type, const char* action, uint32_t most, uint32_t used, uint32_t window) {
    return model::RateLimit{type, action, most, used, most - std::min(most, used), used == 0 ? 0 : window};
  };
  return model::GetRateLimitsResponse{{limit("token", "write", 1000, account.Writes, 3600),
                                       limit("token", "read", 10'000, account.Reads, 3600),
                                       limit("account", "read_write", 50'000, total, 86'400)}};
}

Result<Reply> tokens(Call& call) {
  const ServiceAccount& account = *QX_TRY(findAccount(call, call.Args[0]))->ServiceAccount;
  return model::FindServiceAccountTokensResponse{account.TokensVersion, account.Tokens};
}

Result<Reply> registerToken(Call& call) {
  const auto request = QX_TRY(call.Read<TokenRequest>());
  QX_TRY(addToken(call.Stored, *QX_TRY(accountForTokens(call, request.Subject)), request));
  return Reply();
}

Result<model::ServiceAccountToken*> tokenToChange(const Call& call) {
  ServiceAccount& account = *QX_TRY(accountForTokens(call, call.Args[0]))->ServiceAccount;
  for (model::ServiceAccountToken& token : account.Tokens) {
    if (token.TokenInfo.ID != call.Args[1]) continue;
    ++account.TokensVersion;
    return &token;
  }
  return Refusal(404);
}

Result<Reply> renameToken(Call& call) {
  const auto request = QX_TRY(call.Read<model::ChangeServiceAccountTokenNameRequest>());
  QX_TRY(tokenToChange(call))->Name = request.Name;
  return Reply();
}

Result<Reply> revokeToken(Call& call) {
  QX_TRY(tokenToChange(call))->State = "R";
  return Reply();
}

}  // namespace

Routes ServiceAccountRoutes() {
  return {
      {"GET /api/v1/serviceaccounts", list},
      {"GET /api/v1/serviceaccount/*", get},
      {"GET /api/v1/serviceaccounts/preflight/*", preflight},
      {"POST /api/v3/serviceaccounts", create},
      {"GET /api/v1/serviceaccount/*/ratelimits", rateLimits},
      {"GET /api/v1/serviceaccount/*/tokens", tokens},
      {"POST /api/v2/serviceaccounts/token", registerToken},
      {"PATCH /api/v1/serviceaccounts/*/tokens/*", renameToken},
      {"DELETE /api/v1/serviceaccounts/*/tokens/*", revokeToken},
  };
}

}  // namespace qx::sandbox
