#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "records/model/account.h"
#include "records/model/audit_event.h"
#include "records/model/item.h"
#include "records/model/item_share.h"
#include "records/model/object_data.h"
#include "records/model/provisioning.h"
#include "records/model/service_account.h"
#include "records/model/signin.h"
#include "records/model/templates.h"
#include "security/crypto/symmetric_key.h"

// What the account service stores. Of items, vaults and keysets that is ciphertext only.
namespace qx::sandbox {

template <class T>
using ByID = std::map<std::string, T, std::less<>>;

// The code that the service "sends" to a user whose second factor is a code.
inline constexpr std::string_view kSentCode = "471105";

// A user with none of these signs in without a second factor.
struct SecondFactors {
  std::string TOTPSecret;  // base32
  bool Code = false;
  bool Duo = false;
  int DuoWaits = 0;  // checks that pass before the user answers
  bool DuoDenies = false;
  ByID<std::string> DeviceSecrets;  // by device, handed out after one of the others

  bool Any() const { return !TOTPSecret.empty() || Code || Duo; }
};

// What a service account has beyond its user record.
struct ServiceAccount {
  std::string Type;
  std::string CreatorUUID;
  std::optional<time::Time> ExpiresAt;
  std::optional<model::ThrottleKeyData> ThrottleKey;
  uint32_t Reads = 0;  // requests that came with a throttling token
  uint32_t Writes = 0;
  std::vector<model::ServiceAccountToken> Tokens;
  uint32_t TokensVersion = 1;
};

// A provisioning that is not yet complete.
struct Transfer {
  crypto::EncryptedKeysetV1 Keyset;  // holds the user's keys meanwhile; the provision managers can open it
  std::string VaultUUID;
  std::string Token;  // of the invitation
};

struct User {
  model::User Record;  // without memberships, access and permissions, which State::UserRecord adds
  model::AuthRegistration Auth;
  crypto::EncryptedKeysetV1 Keyset;
  SecondFactors Factors;
  std::set<std::string> Devices;
  std::set<std::string> RemovedDevices;
  bool FarwendMode = false;
  std::optional<sandbox::ServiceAccount> ServiceAccount;
  std::optional<sandbox::Transfer> Transfer;
};

struct Vault {
  model::Vault Record;  // with every access entry
  uint32_t AccessVersion = 1;
  ByID<model::VaultItem> Items;
};

// The accessors of one object type, and their copies of its values.
struct ObjectStore {
  std::vector<model::ObjectDataAccessDeprecated> Accessors;
  std::vector<model::ObjectDataTransition> Data;
};

inline constexpr char kGoogleCredentialType[] = "provisioning.google";

struct File {
  std::string Content;
  crypto::SymmetricKey SigningKey;
};

struct Environment {
  uint32_t ContentVersion = 0;
  time::Time CreatedAt;
  time::Time UpdatedAt;
  ByID<crypto::JweB> Keys;  // by user; only these have access
  crypto::JweB EncOverview;
  crypto::JweB EncSecrets;
};

struct TrustLog {
  bool On = false;
  bool Unchecked = false;  // changes pass with any entry or none, for a client whose log is a fake
  std::vector<std::string> Entries;
  ByID<std::string> Bookmarks;  // by service account
  int CacheBuildSteps = 2;      // requests until the cache of users without a signing key is complete
};

struct Session {
  enum class Stage { kStarted, kKeyed, kNeedsSecondFactor, kSignedIn };

  std::string ID;
  std::string UserUUID;
  std::string DeviceUUID;
  Stage Reached = Stage::kStarted;
  crypto::SymmetricKey Key;
};

struct State {
  std::string URL;
  model::Account Account;  // without users, groups and vaults
  ByID<User> Users;
  ByID<model::Group> Groups;  // with their memberships, but without vault access
  ByID<Vault> Vaults;
  ByID<File> Files;
  ByID<Session> Sessions;
  ByID<Environment> Environments;
  sandbox::TrustLog TrustLog;
  model::Templates Templates;
  model::ProvisioningWorkspaceSettings Workspace;
  std::vector<model::AuditEvent> Events;
  std::vector<model::EmailChange> EmailChanges;

  // Sign-ins get a proof of the service that is not the one the client expects, as from a service that never saw its
  // proof.
  bool WrongServerVerifyHash = false;

  // A write's reply names each item that it refuses in upper case, as IDs have no letter case of their own.
  bool RefusesInUpperCase = false;

  bool SupportsItemUsage = true;
  std::vector<model::ItemUsage> Usage;

  bool SharingAllowed = true;
  model::ItemSharePreflightResponse SharePolicy{.AllowedTypes = {"P", "A"}, .MaxExpiry = 30 * 24 * 3600};
  ByID<model::ItemShareRequest> Shares;

  bool AdminsManageNewVaults = true;
  std::vector<std::string> DefaultVaultGroups;  // get every new vault, as the owners and the recovery group do
  ByID<ObjectStore> Objects;                    // by type
  ByID<model::CreateServiceAccountPreflightResponse> Reservations;  // by token
  bool HostedProvisioning = true;
  // When set, answers each invitation as it is sent, in place of the person invited. It runs with the state locked.
  std::function<void(User&)> Invitee;

  // Counts the routes, and the locks from outside, that may have changed anything since the service started.
  uint64_t Changes = 0;
  // The last overview composed, and for whom, kept while Changes stays: with a thousand vaults, composing one is most
  // of what a warm read costs the service.
  struct ShownOverview {
    uint64_t Changes = 0;
    std::string UserUUID;
    std::string Body;
  };
  std::optional<ShownOverview> LastOverview;

  User* UserByEmail(std::string_view email);
  model::Group* GroupByType(std::string_view type);
  std::vector<model::GroupMembership> MembershipsOf(std::string_view userUUID) const;
  std::vector<model::VaultAccess> EntriesOf(std::string_view accessorUUID) const;

  // The rights that the user has directly and through groups, with a key that the user can open.
  std::optional<model::VaultAccess> CombinedAccess(const Vault& vault, std::string_view userUUID) const;
  // The user and the groups that the user is a member of: the accessors whose entries are the user's, the user first.
  std::vector<std::string_view> AccessorsOf(std::string_view userUUID) const;
  // Whether an entry of one of the user's accessors shows the vault: CombinedAccess without copying the entry and its
  // key, and without looking for the user's groups again for each vault.
  bool Shows(const Vault& vault, std::span<const std::string_view> accessors) const;

  // Whether the accessor is the user, or one of the user's groups.
  bool Reaches(std::string_view accessorUUID, std::string_view userUUID) const;

  // Every change of a membership goes through these, as it has to outdate what clients have cached.
  void Join(model::GroupMembership membership);
  void Leave(model::Group& group, std::string_view userUUID);
  // Takes the user or group off every vault and object type.
  void DropAccess(std::string_view accessorUUID);

  // As routes give them, with the optional parts that the attributes name.
  model::User UserRecord(const User& user, const std::set<std::string>& attributes = {}) const;
  model::Group GroupRecord(const model::Group& group, const std::set<std::string>& attributes = {}) const;
};

// The service keeps times in whole seconds.
time::Time Now();

model::PartialUser Summary(const model::User& user);

// What the service takes for an e-mail address: a name, "@" and a domain of at least two labels, in at most 254 bytes
// and without blanks or controls. Anything else fails the request as a bad one.
Status CheckEmailAddress(std::string_view email);

// A new identifier. Those of accounts, users and sessions are in upper case.
std::string NewID();
std::string NewUpperCaseID();

}  // namespace qx::sandbox
