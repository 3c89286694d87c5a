#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "security/jwk/jwk.h"
#include "velmo/api/client.h"

namespace qx::model {
struct User;
}

// Some accounts keep a signed log of changes to their users and groups. The resources describe a change; the trust log
// makes the entry and calls back for the request that carries it. Its implementation is handed in from a higher layer.
namespace qx::api {

class KeysetController;

// The changes that the log records. kKind is the name under which it files them.
namespace trustlog_action {

struct AddUser {
  static constexpr std::string_view kKind = "AddUser";

  std::string UUID;
  std::string KeysetUUID;
  jwk::ECDSAPubKey IdentityKey;
  jwk::RSAPublicKey SeededEncryptionKey;

  static void Describe(auto& self, auto& field) {
    field("uuid", self.UUID);
    field("keyset_uuid", self.KeysetUUID);
    field("identity_key", self.IdentityKey);
    field("seeded_encryption_key", self.SeededEncryptionKey);
  }
};

struct RemoveUser {
  static constexpr std::string_view kKind = "RemoveUser";

  std::string UUID;

  static void Describe(auto& self, auto& field) { field("uuid", self.UUID); }
};

struct AddGroup {
  static constexpr std::string_view kKind = "AddGroup";

  std::string UUID;
  std::string KeysetUUID;
  jwk::RSAPublicKey EncPubKey;
  std::string SymmetricKeyVerifier;

  static void Describe(auto& self, auto& field) {
    field("uuid", self.UUID);
    field("keyset_uuid", self.KeysetUUID);
    field("enc_pub_key", self.EncPubKey);
    field("symmetric_key_verifier", self.SymmetricKeyVerifier);
  }
};

struct RemoveGroup {
  static constexpr std::string_view kKind = "RemoveGroup";

  std::string UUID;

  static void Describe(auto& self, auto& field) { field("uuid", self.UUID); }
};

struct AddManagedAccountUnlockKeyVerifier {
  static constexpr std::string_view kKind = "AddManagedAccountUnlockKeyVerifier";

  std::string KID;
  std::string MAKVerifier;

  static void Describe(auto& self, auto& field) {
    field("kid", self.KID);
    field("mak_verifier", self.MAKVerifier);
  }
};

}  // namespace trustlog_action

using TrustLogAction = std::variant<trustlog_action::AddUser, trustlog_action::RemoveUser, trustlog_action::AddGroup,
                                    trustlog_action::RemoveGroup, trustlog_action::AddManagedAccountUnlockKeyVerifier>;

// The log of one account, for one change. Callbacks run on the caller's thread and send with Client::SendLogged, so
// that the log sees a refusal as the service gave it.
class TrustLogClient {
 public:
  using SendCallback = std::function<Status(std::string_view entry)>;
  using ServiceAccountCallback = std::function<Result<model::User>(std::string_view entry, std::string_view bookmark)>;

  virtual ~TrustLogClient() = default;

  // One entry for all of the actions.
  virtual Status Send(const std::vector<TrustLogAction>& actions, const SendCallback& send) = 0;

  virtual Result<model::User> SendServiceAccount(const trustlog_action::AddUser& action,
                                                 const jwk::SymmetricKey& symmetricKey,
                                                 const ServiceAccountCallback& send) = 0;

  virtual Result<std::string> ComputeGroupSymmetricKeyVerifier(const jwk::SymmetricKey& symmetricKey) = 0;
};

class TrustLogSource {
 public:
  virtual ~TrustLogSource() = default;

  // Null when the signed-in account keeps no log. The result must not outlive the keysets.
  virtual Result<std::unique_ptr<TrustLogClient>> Open(const Client& client, KeysetController& keysets) = 0;
};

// The source that answers "off" for every account.
std::shared_ptr<TrustLogSource> NoTrustLog();

}  // namespace qx::api
