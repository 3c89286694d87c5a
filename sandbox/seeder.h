#pragma once

#include <string>
#include <string_view>

#include "records/credentials/credentials.h"
#include "records/local/vault.h"
#include "sandbox/service/permissions.h"
#include "sandbox/service/service.h"
#include "security/crypto/keyset.h"

namespace qx::sandbox {

// Vault rights.
inline constexpr uint64_t kManage = 0x2;
inline constexpr uint64_t kRead = 0x430;
inline constexpr uint64_t kReadWrite = kRead | 0xF003C0;
inline constexpr uint64_t kEverything = kReadWrite | kManage;

// A user or group, with the keyset that the service cannot open.
struct Accessor {
  std::string UUID;
  std::string_view Type;
  crypto::KeysetV1 Keyset;
};

// A user or service account, with all that it takes to sign in.
struct Member : Accessor {
  std::string Email;
  std::string Password;
  crypto::SecretKey SecretKey;
  credentials::SigninSRPComputedXCredentials Computed;
  std::string Token;  // of a service account
};

struct PlainItem {
  std::string Category = "001";
  json::Value Overview;
  json::Value Details = json::Object();
  std::string Trashed = "N";
};

// Fills a service as other clients would have, doing their cryptography. A failure stops the program.
class Seeder {
 public:
  explicit Seeder(Service& service) : service_(service) {}

  // Making a keyset takes a tenth of a second or more; pass one in where a test needs many users.
  Member AddUser(std::string_view name, std::string_view email, std::optional<crypto::KeysetV1> keyset = std::nullopt);
  Member AddServiceAccount(std::string_view name, std::optional<crypto::KeysetV1> keyset = std::nullopt);
  Accessor AddGroup(std::string_view name, std::string_view type = "U", uint64_t permissions = 0,
                    std::optional<crypto::KeysetV1> keyset = std::nullopt);
  void Join(const Accessor& group, const Accessor& member, std::string_view role = "R");

  // A user in a model::user_state, such as pending, suspended or provisioned (by SCIM), who is in no group.
  Member AddUserInState(std::string_view name, std::string_view email, std::string_view state,
                        std::string_view type = "R", std::optional<crypto::KeysetV1> keyset = std::nullopt);

  // The group "Provision Managers" with that member. Provisioning needs it, and so does confirming a member.
  Accessor AddProvisionManagers(const Accessor& manager);
  // A user whom they have provisioned and who has accepted, so that only the confirmation is left.
  Member AddTransferredUser(std::string_view name, std::string_view email, const Accessor& managers,
                            const Accessor& team);
  // Answers the invitation of a user whom a client has provisioned.
  Member AcceptInvitation(std::string_view userUUID);
  // The same, with the service already locked: it touches only that user.
  Member AcceptInvitation(User& user);

  // A Google Workspace credential for that reader. The payload is {"apiSecrets": [{"apiSecret", "createdAt"}]}.
  void AddGoogleCredential(std::string_view integrationID, const Accessor& reader, const json::Value& payload);

  local::DecryptedVault AddVault(std::string_view name, const Accessor& owner, std::string_view type = "U");
  void Grant(const local::DecryptedVault& vault, const Accessor& accessor, uint64_t acl);

  // These give the item's ID. With the ID of an existing item, PutItem saves its next version.
  std::string PutItem(const local::DecryptedVault& vault, const PlainItem& item, std::string uuid = NewID());
  std::string AddLogin(const local::DecryptedVault& vault, std::string_view title, std::string_view username,
                       std::string_view password);
  std::string AddDocument(const local::DecryptedVault& vault, std::string_view title, std::string_view fileName,
                          std::string_view content);

  // Stores a file, and gives the attributes by which an item refers to it.
  json::Value AddFile(std::string_view name, std::string_view content);

  // What is stored for the item now.
  PlainItem OpenItem(const local::DecryptedVault& vault, std::string_view uuid);

 private:
  struct Secrets;
  Secrets newSecrets(std::string uuid, std::string_view email, crypto::KeysetV1 keyset) const;
  Member enroll(std::string uuid, std::string_view email, crypto::KeysetV1 keyset);

  Service& service_;
};

// Pieces of an item's details.
json::Value LoginDetails(std::string_view username, std::string_view password, json::Array sections = {});
json::Value SectionOf(std::string_view name, std::string_view title, json::Array fields);
json::Value FieldOf(std::string_view name, std::string_view title, std::string_view kind, json::Value value);

}  // namespace qx::sandbox
