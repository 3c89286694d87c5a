/*
 * Creates, finds, lists and deletes service accounts. Creation is the long path: CreateWithToken
 * reserves an email, a UUID and a token through preflight, generates an identity locally, and
 * fills one request with the registration, the encrypted keyset, the access and, where claims are
 * given, a signed token. send then delivers that request, directly or through the trust log. Group
 * and vault access name the account by kNewAccountUUID, although its UUID is already reserved. The
 * helpers fill in the same request and credentials, so their order matters.
 */
#include "velmo/api/service_accounts.h"

#include "base/encoding/encoding.h"
#include "core/errors/errors.h"
#include "security/crypto/account_srp.h"
#include "security/crypto/muk.h"
#include "velmo/api/groups.h"
#include "velmo/api/logged_change.h"
#include "velmo/api/new_identity.h"
#include "velmo/api/object_data.h"
#include "velmo/api/server_error.h"
#include "velmo/api/service_account_tokens.h"
#include "velmo/device/uuid.h"
#include "velmo/endpoint/service_accounts.h"

namespace qx::api {
namespace {

using Credentials = credentials::SigninSRPComputedXCredentials;
using Params = CreateServiceAccountOptionalParams;
using Preflight = model::CreateServiceAccountPreflightResponse;
using Request = model::CreateServiceAccountRequest;

// Stands for the account that the request creates.
constexpr char kNewAccountUUID[] = "NEWLYCREATEDSERVICEACCOUNT";

// What signs in without the password, which is then dropped.
Result<Credentials> credentialsOf(const NewIdentity& identity, const std::string& email, const crypto::MUK& muk) {
  // x does not depend on the session, so any ID will do.
  const auto srp = QX_TRY(crypto::NewSRPWithEmailPasswordAccountKeyUserAuthSessionID(
      email, identity.Password, identity.SecretKey, "\x03", identity.Auth.UserAuth()));
  // The password is left out. These credentials are not complete yet: CreateWithToken fills in URL
  // and UserUUID, and addUserManagedParts adds the throttle secret and device UUID for
  // user-managed accounts.
  Credentials made;
  made.Email = email;
  made.SecretKey = identity.SecretKey;
  made.SRPComputedX = srp.ComputedX();
  made.HexMUK = hex::Encode(muk.Key.Key);
  return made;
}

// The email and UUID are the ones that preflight reserved, not the caller's choice. Of the secret
// key, only its format and UUID go in, not the key itself.
model::ServiceAccountUserRegistration registrationOf(std::string_view name, const Preflight& reserved,
                                                     const crypto::SecretKey& secretKey) {
  return {{.Email = reserved.Email,
           .Name = std::string(name),
           .AccountKeyFormat = secretKey.Format(),
           .AccountKeyUUID = secretKey.UUID(),
           .Language = "en"},
          reserved.UUID};
}

// Works from the account's public key alone. With default params both lists stay empty, and a
// single failure drops the whole access.
Result<model::CreateServiceAccountAccess> accessFor(const crypto::RSAPublicKey& key, const Params& params) {
  model::CreateServiceAccountAccess access;
  for (const auto& [groupUUID, keyset] : params.GroupKeysets) {
    access.Groups.push_back(QX_TRY(GroupAPI::NewGroupMembershipWithKeys(groupUUID, keyset, {kNewAccountUUID, key.JWK()},
                                                                        model::membership_role::kMember)));
  }
  for (const auto& [vault, acl] : params.VaultACLPairs) {
    access.Vaults.push_back(QX_TRY(vault.NewVaultAccess(model::accessor_type::kUser, kNewAccountUUID, acl, key)));
  }
  return access;
}

// Gives the signed token.
Result<std::string> addToken(Request& request, jwt::SAJWT claims, const crypto::ECDSAPrivateKey& key) {
  // Set before signing, because the signature covers the subject. A subject that the caller put in
  // the claims is overwritten.
  claims.Subject = request.UserRegistration.UUID;
  std::string token = QX_TRY(claims.SignedSerialize(key));
  const std::string hash = QX_TRY(jwt::SignatureHash(token));
  // The token is registered by its claims and the hash of its signature. The serialized token goes
  // back to the caller and is not passed on here.
  request.RegisterSAToken = QX_TRY(
      model::RegisterServiceAccountTokenRequest::FromSAJWT(request.UserRegistration.Name, key.KID, claims, hash));
  return token;
}

// Splits its results between the request, which goes to the service, and the credentials, which go
// to the caller. With the feature flag set it encrypts for reserved.Accessors, which preflight
// asks for under the same flag.
Status addUserManagedParts(Request& request, Credentials& made, const Preflight& reserved, const Params& params) {
  if (params.ServiceAccountsForAllFeatureFlagEnabled) {
    request.ObjectData =
        QX_TRY(AsServerError(model::EncryptObjectData(objects::kObjectTypeUserManaged, reserved.UUID,
                                                      objects::DataValueServiceAccountUserManaged(), reserved.Accessors,
                                                      {std::string(objects::kServiceAccountCreatorManaged)}),
                             "failed to EncryptObjectData"));
  }
  // A fresh key pair for this account: the public key goes into the request and the private key
  // into the credentials, both paired with the same reserved.ThrottleKey.
  const auto throttleKey = crypto::Ed25519PrivateKey::Generate();
  request.ThrottleKeyData = {hex::Encode(throttleKey.PublicKey()), reserved.ThrottleKey};
  // Dividing by 1ns gives a plain count of nanoseconds, so 90 seconds become 90,000,000,000. A
  // zero or negative duration leaves the field unset.
  if (params.ExpiresIn > time::Duration::zero()) request.ExpiresIn = params.ExpiresIn / 1ns;
  if (params.CanCreateVaults) request.Permissions = model::kPermissionCreateVault;
  made.ThrottleSecret = {throttleKey, reserved.ThrottleKey};
  made.DeviceUUID = QX_TRY(device::CreateNewDeviceUUID());
  return {};
}

}  // namespace

ServiceAccountAPI& Hub::ServiceAccounts() { return resource<ServiceAccountAPI>(); }

Result<CreatedServiceAccount> ServiceAccountAPI::Create(std::string_view name, std::string_view type,
                                                        const Params& params) const {
  // Without claims no token is signed or registered, and Token in the result stays empty.
  return CreateWithToken(name, type, std::nullopt, params);
}

Result<CreatedServiceAccount> ServiceAccountAPI::CreateWithToken(std::string_view name, std::string_view type,
                                                                 std::optional<jwt::SAJWT> claims,
                                                                 const Params& params) const {
  // Has to come first: the reserved email goes into the identity, the MUK and the SRP values
  // below, and keys made with another email would not match the account.
  const Preflight reserved = QX_TRY(preflight(type, params.ServiceAccountsForAllFeatureFlagEnabled));
  const auto identity = QX_TRY(NewIdentity::Generate(reserved.Email));
  const auto muk = QX_TRY(crypto::GenerateNewMUK(reserved.Email, identity.Password, identity.SecretKey));

  // A copy, since the identity's keyset is still needed below for encryption, access, signing and
  // the log.
  CreatedServiceAccount created{.Keyset = identity.Keyset};
  created.Credentials = QX_TRY(credentialsOf(identity, reserved.Email, muk));
  created.Credentials.URL = client_.Auth()->ServerURL();

  Request request{.UserRegistration = registrationOf(name, reserved, identity.SecretKey),
                  .PreflightToken = reserved.Token,
                  .UserAuth = identity.Auth,
                  .ServiceAccountType = std::string(type)};
  // Must precede send, which dereferences the public key of the request's keyset when there is a
  // log.
  request.Keyset = QX_TRY(identity.Keyset.EncryptSelf(muk));
  request.Access = QX_TRY(accessFor(identity.Keyset.EncryptionKeyPair.PubKey(), params));
  // Runs once the request has its registration, from which addToken takes the UUID and the name.
  if (claims) created.Token = QX_TRY(addToken(request, *std::move(claims), *identity.Keyset.SigningKeyPair));
  if (type == model::service_account_type::kUserManaged) {
    QX_TRY(addUserManagedParts(request, created.Credentials, reserved, params));
  }
  // Comes last, as the request must be complete by now apart from the log's entry and bookmark.
  created.Credentials.UserUUID = QX_TRY(send(request, identity.Keyset)).UUID;
  return created;
}

// Asks the service once or twice. If accessors are needed and the first answer lists none, access
// to the object data is bootstrapped and a second answer replaces the first as a whole, so email,
// UUID and token still come from one reservation.
Result<Preflight> ServiceAccountAPI::preflight(std::string_view type, bool needsAccessors) const {
  Preflight reserved = QX_TRY(client_.Send<Preflight>(endpoint::CreateServiceAccountPreflight(type)));
  if (!needsAccessors || !reserved.Accessors.empty()) return reserved;
  QX_TRY(AsServerError(hub_.ObjectData().BootstrapObjectDataAccess(objects::kObjectTypeUserManaged),
                       "failed to BootstrapObjectDataAccess"));
  return client_.Send<Preflight>(endpoint::CreateServiceAccountPreflight(type));
}

// The request is not const, because the log's entry and bookmark are written into it just before
// it goes out.
Result<model::User> ServiceAccountAPI::send(Request& request, const crypto::KeysetV1& keyset) const {
  const auto log = QX_TRY(hub_.TrustLog());
  if (!log) return client_.Send<model::User>(endpoint::CreateServiceAccount(request));

  // The qualified call takes the JWK of the public key, even though SigningKeyPair holds the
  // private key too.
  const trustlog_action::AddUser action{.UUID = request.UserRegistration.UUID,
                                        .KeysetUUID = keyset.UUID,
                                        .IdentityKey = keyset.SigningKeyPair->ECDSAPublicKey::JWK(),
                                        .SeededEncryptionKey = *request.Keyset.PubKey};
  return log->SendServiceAccount(action, keyset.SymKey.JWK(), [&](std::string_view entry, std::string_view bookmark) {
    request.TrustLogEntry = entry;
    request.TrustLogBookmark = bookmark;
    return client_.SendLogged<model::User>(endpoint::CreateServiceAccount(request));
  });
}

Result<std::vector<model::ServiceAccountPartialUser>> ServiceAccountAPI::GetAll() const {
  return QX_TRY(client_.Send<model::GetServiceAccountsResponse>(endpoint::GetServiceAccounts())).ServiceAccounts;
}

Result<model::ServiceAccountUser> ServiceAccountAPI::GetByUUID(
    std::string_view uuid, const std::vector<model::SAUserAttribute>& attributes) const {
  auto account = QX_TRY(client_.Send<model::ServiceAccountUser>(endpoint::FindServiceAccount(uuid, attributes)));
  hub_.TellKnown();
  if (!account.IsServiceAccount()) return Fail("{} isn't a service account.", Quote(uuid));
  return account;
}

Result<std::optional<model::ServiceAccountUser>> ServiceAccountAPI::Find(std::string_view uuid) const {
  auto account = client_.Send<model::ServiceAccountUser>(endpoint::FindServiceAccount(uuid, {}));
  // Only "not found" becomes an empty result. Other errors are passed on, so an empty result never
  // stands for a failed lookup.
  if (errors::Is(account, errors::kNotFound)) return std::nullopt;
  if (!account) return account.error();
  // A service account's record is a person's, held to the versions of them seen.
  hub_.TellKnown();
  if (!account->IsServiceAccount()) return std::nullopt;
  return *std::move(account);
}

Result<std::vector<model::RateLimit>> ServiceAccountAPI::GetRateLimits(std::string_view uuid) const {
  return QX_TRY(client_.Send<model::GetRateLimitsResponse>(endpoint::GetRateLimits(uuid))).RateLimits;
}

Status ServiceAccountAPI::Delete(std::string_view uuid) const {
  // Held in a local so that the pointer from get() stays valid during the call. It is null when
  // the account keeps no log.
  const auto log = QX_TRY(hub_.TrustLog());
  return SendUserDeletion(client_, log.get(), uuid);
}

Status ServiceAccountAPI::RegisterToken(std::string_view name, std::string_view kid, const jwt::SAJWT& claims,
                                        std::string_view signatureHash) const {
  return hub_.ServiceAccountTokens().RegisterToken(name, kid, claims, signatureHash);
}

}  // namespace qx::api
