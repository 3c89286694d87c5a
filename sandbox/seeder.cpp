#include "sandbox/seeder.h"

#include "base/encoding/encoding.h"
#include "base/text/strings.h"
#include "records/credentials/token.h"
#include "records/decryptedvaultitem/category.h"
#include "records/local/file.h"
#include "sandbox/service/grants.h"
#include "security/crypto/account_srp.h"
#include "security/crypto/muk.h"
#include "security/keygen/keygen.h"

namespace qx::sandbox {
namespace {

// Far below a real account's, so that tests sign in quickly.
constexpr uint32_t kIterations = 1000;

template <class T>
T must(Result<T> result) {
  if (!result) Panic("seeding the sandbox: " + result.error().Message());
  return *std::move(result);
}

crypto::KeysetV1 orNew(std::optional<crypto::KeysetV1> keyset) {
  return keyset ? std::move(*keyset) : must(keygen::GenerateKeysetV1());
}

void collectFiles(const json::Value& value, std::vector<model::FileReference>& references) {
  if (const json::Value* id = value.Find("documentId")) references.push_back({.FileID = id->String()});
  for (const json::Value& element : value.Elements()) collectFiles(element, references);
  for (const auto& [key, member] : value.Members()) collectFiles(member, references);
}

}  // namespace

// A user's new secrets: what the user keeps, and what the service stores.
struct Seeder::Secrets {
  Member Kept;
  model::AuthRegistration Auth;
  crypto::EncryptedKeysetV1 Keyset;

  void Store(User& user) const {
    user.Record.AccountKeyFormat = Kept.SecretKey.Format();
    user.Record.AccountKeyUUID = Kept.SecretKey.UUID();
    user.Auth = Auth;
    user.Keyset = Keyset;
  }
};

Seeder::Secrets Seeder::newSecrets(std::string uuid, std::string_view email, crypto::KeysetV1 keyset) const {
  Member member{{std::move(uuid), model::accessor_type::kUser, std::move(keyset)},
                std::string(email),
                "sandbox-" + NewID().substr(0, 8),
                crypto::GenerateSecretKey("A3")};
  const std::string algorithm(crypto::kPBES2gHS256);
  const crypto::UserAuth auth{std::string(crypto::kDefaultSRPMethod), algorithm, kIterations, crypto::GenerateP2S()};
  const crypto::MUK muk = must(crypto::ComputeExistingMUK(email, member.Password, member.SecretKey,
                                                          {algorithm, kIterations, crypto::GenerateP2S()}));
  const crypto::BigInt verifier =
      must(crypto::VerifierForEmailPasswordAccountKeyUserAuth(email, member.Password, member.SecretKey, auth));

  member.Computed.URL = service_.URL();
  member.Computed.Email = email;
  member.Computed.SecretKey = member.SecretKey;
  member.Computed.HexMUK = hex::Encode(muk.Key.Key);
  member.Computed.SRPComputedX = must(crypto::NewSRPWithEmailPasswordAccountKeyUserAuthSessionID(
                                          email, member.Password, member.SecretKey, "any", auth))
                                     .ComputedX();
  crypto::EncryptedKeysetV1 sealed = must(member.Keyset.EncryptSelf(muk));
  return {
      std::move(member), {auth.Method, auth.AlgString, auth.Iterations, auth.Salt, verifier.Hex()}, std::move(sealed)};
}

// Gives the stored user new secrets.
Member Seeder::enroll(std::string uuid, std::string_view email, crypto::KeysetV1 keyset) {
  Secrets secrets = newSecrets(std::move(uuid), email, std::move(keyset));
  secrets.Store(service_.Lock()->Users.at(secrets.Kept.UUID));
  return std::move(secrets.Kept);
}

Member Seeder::AddUser(std::string_view name, std::string_view email, std::optional<crypto::KeysetV1> keyset) {
  return AddUserInState(name, email, model::user_state::kActive, model::user_type::kMember, std::move(keyset));
}

Member Seeder::AddUserInState(std::string_view name, std::string_view email, std::string_view state,
                              std::string_view type, std::optional<crypto::KeysetV1> keyset) {
  const model::UserRegistration registration{.Email = std::string(email), .Name = std::string(name), .Language = "en"};
  const std::string uuid = NewUpperCaseID();
  service_.Lock()->Users[uuid] = {.Record = NewUserRecord(uuid, registration, state, type)};
  return enroll(uuid, email, orNew(std::move(keyset)));
}

Member Seeder::AddServiceAccount(std::string_view name, std::optional<crypto::KeysetV1> keyset) {
  Member member = AddUserInState(name, NewID() + "@service-accounts.example", model::user_state::kActive,
                                 model::user_type::kServiceAccount, std::move(keyset));
  member.Computed.DeviceUUID = NewID();
  member.Computed.ThrottleSecret = {crypto::Ed25519PrivateKey::Generate(), NewID()};
  member.Token = must(credentials::SerializeServiceAccountAuthToken(member.Computed));
  const model::ThrottleSecret& secret = *member.Computed.ThrottleSecret;
  service_.Lock()->Users.at(member.UUID).ServiceAccount = {
      .Type = std::string(model::service_account_type::kUserManaged),
      .ThrottleKey = {{hex::Encode(secret.Secret->PublicKey()), secret.UUID}}};
  return member;
}

Accessor Seeder::AddGroup(std::string_view name, std::string_view type, uint64_t permissions,
                          std::optional<crypto::KeysetV1> keyset) {
  Accessor group{NewID(), model::accessor_type::kGroup, orNew(std::move(keyset))};
  const Service::Locked state = service_.Lock();
  state->Groups[group.UUID] = {.UUID = group.UUID,
                               .Type = std::string(type),
                               .Name = std::string(name),
                               .CreatedAt = Now(),
                               .UpdatedAt = Now(),
                               .ActiveKeysetUUID = group.Keyset.UUID,
                               .AttrVersion = 1,
                               .State = std::string(model::group_state::kActive),
                               .Permissions = permissions,
                               .PubKey = group.Keyset.EncryptionKeyPair.PubKey().JWK()};
  if (const model::Group* recovery = state->GroupByType(model::group_type::kRecovery)) {
    state->Groups.at(group.UUID).RecoverableKeyset =
        must(group.Keyset.EncryptSelf(must(crypto::RSAPublicKeyFromJWK(*recovery->PubKey))));
  }
  return group;
}

void Seeder::Join(const Accessor& group, const Accessor& member, std::string_view role) {
  service_.Lock()->Join({.GroupUUID = group.UUID,
                         .MemberUUID = member.UUID,
                         .Role = std::string(role),
                         .Keyset = must(group.Keyset.EncryptSelf(member.Keyset))});
}

Accessor Seeder::AddProvisionManagers(const Accessor& manager) {
  Accessor group = AddGroup("Provision Managers", model::group_type::kUserDefined, kProvisionManagersPermissions);
  Join(group, manager, model::membership_role::kManager);
  return group;
}

Member Seeder::AddTransferredUser(std::string_view name, std::string_view email, const Accessor& managers,
                                  const Accessor& team) {
  const Member holder = AddUserInState(name, email, model::user_state::kTransferStarted);
  Join(team, holder);
  const local::DecryptedVault vault = AddVault(fmt::format("{}'s Vault", name), holder, model::vault_type::kTransfer);
  Grant(vault, managers, kReadWrite);
  service_.Lock()->Users.at(holder.UUID).Transfer = {must(holder.Keyset.EncryptSelf(managers.Keyset)), vault.UUID};
  return AcceptInvitation(holder.UUID);
}

Member Seeder::AcceptInvitation(std::string_view userUUID) {
  return AcceptInvitation(service_.Lock()->Users.at(std::string(userUUID)));
}

Member Seeder::AcceptInvitation(User& user) {
  Secrets secrets = newSecrets(user.Record.UUID, user.Record.Email, orNew(std::nullopt));
  secrets.Store(user);
  user.Record.State = model::user_state::kTransferAccepted;
  return std::move(secrets.Kept);
}

void Seeder::AddGoogleCredential(std::string_view integrationID, const Accessor& reader, const json::Value& payload) {
  const auto access = must(model::NewObjectDataAccessDeprecated(
      kGoogleCredentialType, "U", reader.UUID, objects::kScopeSome, &reader.Keyset.EncryptionKeyPair, {}));
  const crypto::SymmetricKey key = keygen::GenerateSymmetric();
  const model::EncryptedObjectDataValueDeprecated value{
      "api-secrets", must(access.EncKeyset.EncryptV1(key.JWK().JSON())), must(key.EncryptV1(json::Encode(payload)))};
  const Service::Locked state = service_.Lock();
  ObjectStore& store = state->Objects[kGoogleCredentialType];
  store.Accessors.push_back(access);
  store.Data.push_back({kGoogleCredentialType, std::string(integrationID), {{value}}, access.KID});
}

local::DecryptedVault Seeder::AddVault(std::string_view name, const Accessor& owner, std::string_view type) {
  local::DecryptedVault vault = must(local::NewVault(name, type, {}));
  service_.Lock()->Vaults[vault.UUID] = {.Record = must(vault.Encrypt())};
  Grant(vault, owner, kEverything);
  return vault;
}

void Seeder::Grant(const local::DecryptedVault& vault, const Accessor& accessor, uint64_t acl) {
  const Service::Locked state = service_.Lock();
  Vault& stored = state->Vaults.at(vault.UUID);
  std::erase_if(stored.Record.Access,
                [&](const model::VaultAccess& entry) { return entry.AccessorUUID == accessor.UUID; });
  stored.Record.Access.push_back(must(vault.NewVaultAccess(accessor.Type, accessor.UUID, acl, accessor.Keyset)));
  ++stored.AccessVersion;
}

std::string Seeder::PutItem(const local::DecryptedVault& vault, const PlainItem& item, std::string uuid) {
  const Service::Locked state = service_.Lock();
  Vault& storedVault = state->Vaults.at(vault.UUID);
  model::VaultItem& stored = storedVault.Items[uuid];
  stored = {.UUID = uuid,
            .TemplateUUID = item.Category,
            .Trashed = item.Trashed,
            .CreatedAt = stored.CreatedAt.IsZero() ? Now() : stored.CreatedAt,
            .UpdatedAt = Now(),
            .ChangerUUID = state->Users.begin()->first,
            .ItemVersion = stored.ItemVersion + 1,
            .EncryptedBy = vault.Key.KID,
            .EncOverview = must(vault.Key.EncryptV1(json::Encode(item.Overview))),
            .EncDetails = must(vault.Key.EncryptV1(json::Encode(item.Details)))};
  for (const auto& [id, user] : state->Users) {
    if (state->UserRecord(user).IsOwner()) stored.ChangerUUID = id;
  }
  collectFiles(item.Details, stored.FileReferences);
  ++storedVault.Record.ContentVersion;
  return uuid;
}

std::string Seeder::AddLogin(const local::DecryptedVault& vault, std::string_view title, std::string_view username,
                             std::string_view password) {
  return PutItem(vault, {.Overview = json::Object{{"title", title}, {"ainfo", username}},
                         .Details = LoginDetails(username, password)});
}

std::string Seeder::AddDocument(const local::DecryptedVault& vault, std::string_view title, std::string_view fileName,
                                std::string_view content) {
  return PutItem(vault, {.Category = std::string(category::kDocument),
                         .Overview = json::Object{{"title", title}},
                         .Details = json::Object{{"documentAttributes", AddFile(fileName, content)}}});
}

json::Value Seeder::AddFile(std::string_view name, std::string_view content) {
  io::StringReader reader{std::string(content)};
  local::EncryptedFile encrypted = must(local::EncryptFile(name, reader));
  decryptedvaultitem::DocumentAttributes attributes = encrypted.DocumentAttributes();
  File file{std::move(encrypted.EncryptedContent), keygen::GenerateSymmetric()};
  attributes.DocumentID = NewID();
  attributes.SigningKey = file.SigningKey.JWK();
  service_.Lock()->Files[attributes.DocumentID] = std::move(file);
  return json::ToValue(attributes);
}

PlainItem Seeder::OpenItem(const local::DecryptedVault& vault, std::string_view uuid) {
  const model::VaultItem item = service_.Lock()->Vaults.at(vault.UUID).Items.at(std::string(uuid));
  const auto open = [&](const crypto::JweB& message) { return must(json::Parse(must(vault.Key.DecryptV1(message)))); };
  return {item.TemplateUUID, open(*item.EncOverview), open(*item.EncDetails), item.Trashed};
}

json::Value LoginDetails(std::string_view username, std::string_view password, json::Array sections) {
  const auto field = [](std::string_view name, std::string_view type, std::string_view value) {
    return json::Object{{"name", name}, {"designation", name}, {"type", type}, {"value", value}};
  };
  return json::Object{{"fields", json::Array{field("username", "T", username), field("password", "P", password)}},
                      {"sections", std::move(sections)}};
}

json::Value SectionOf(std::string_view name, std::string_view title, json::Array fields) {
  return json::Object{{"name", name}, {"title", title}, {"fields", std::move(fields)}};
}

json::Value FieldOf(std::string_view name, std::string_view title, std::string_view kind, json::Value value) {
  return json::Object{{"n", name}, {"t", title}, {"k", kind}, {"v", std::move(value)}};
}

}  // namespace qx::sandbox
