#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "records/model/account.h"
#include "records/model/audit_event.h"
#include "records/model/item.h"
#include "records/model/item_share.h"
#include "records/model/provisioning.h"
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

struct User {
  model::User Record;  // without memberships, access and permissions, which State::UserRecord adds
  model::AuthRegistration Auth;
  crypto::EncryptedKeysetV1 Keyset;
  SecondFactors Factors;
  std::set<std::string> Devices;
  std::set<std::string> RemovedDevices;
};

struct Vault {
  model::Vault Record;  // with every access entry
  uint32_t AccessVersion = 1;
  ByID<model::VaultItem> Items;
};

struct File {
  std::string Content;
  crypto::SymmetricKey SigningKey;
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
  model::Templates Templates;
  model::ProvisioningWorkspaceSettings Workspace;
  std::vector<model::AuditEvent> Events;
  std::vector<model::EmailChange> EmailChanges;

  bool SupportsItemUsage = true;
  std::vector<model::ItemUsage> Usage;

  bool SharingAllowed = true;
  model::ItemSharePreflightResponse SharePolicy{.AllowedTypes = {"P", "A"}, .MaxExpiry = 30 * 24 * 3600};
  ByID<model::ItemShareRequest> Shares;

  User* UserByEmail(std::string_view email);
  model::Group* GroupByType(std::string_view type);
  std::vector<model::GroupMembership> MembershipsOf(std::string_view userUUID) const;
  std::vector<model::VaultAccess> EntriesOf(std::string_view accessorUUID) const;

  // The rights that the user has directly and through groups, with a key that the user can open.
  std::optional<model::VaultAccess> CombinedAccess(const Vault& vault, std::string_view userUUID) const;

  // As routes give them, with the optional parts that the attributes name.
  model::User UserRecord(const User& user, const std::set<std::string>& attributes = {}) const;
  model::Group GroupRecord(const model::Group& group, const std::set<std::string>& attributes = {}) const;
};

model::PartialUser Summary(const model::User& user);

// A new identifier. Those of accounts, users and sessions are in upper case.
std::string NewID();
std::string NewUpperCaseID();

}  // namespace qx::sandbox
