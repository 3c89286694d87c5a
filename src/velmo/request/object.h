#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result/result.h"
#include "records/seen/seen.h"

namespace qx::local {
struct DecryptedVaultItem;
}
namespace qx::model {
struct BatchVaultItemResponse;
struct Group;
struct OpenedCopy;
struct PartialUser;
struct ServiceAccountUser;
struct UpdateVaultItemsResponse;
struct User;
struct Vault;
struct VaultItemResponse;
struct VaultItemsResponse;
}  // namespace qx::model

// The one gate through which every record from outside is taken: a reply of the service, or a copy that the cache
// daemon holds. A sealed reply proves only that the service sent it once: a proxy that sees the traffic could answer
// with another object's reply, or with an older one of the same object, and a local process could file one object's
// copy under another's key.
namespace qx::request {

// A member that a creation sent, which the reply's record has to carry as sent.
struct SentMember {
  std::string Name;  // as the record's JSON names it
  std::string Value;
  bool IfCarried = false;  // checked only where the reply carries it at all
};

// Objects that a name can find, which a change answered with "{}" changes. Once the service has taken the change, what
// the process knows of each moves before the command goes on (api::Client): a deleted one is known as deleted
// (seen::Forget), any other is read back by its ID, so that no reply from before the change finds it by a name that it
// no longer carries. The daemon is told as the process ends.
struct Changed {
  seen::Kind Type = seen::Kind::kVault;
  std::vector<std::string> UUIDs;
  bool Deleted = false;
  // A change of a service account's tokens, which are found by name through its tokens' version: its own record is
  // read back, which shows that version, where a person's does not.
  bool Tokens = false;
};

// What a route or a cache read asks for, and so what its record has to be. Every call says it, as a route takes one
// from a factory below and nothing else makes one: Nothing says, with its reason, that the reply carries nothing to
// check, such as a change answered with "{}".
struct Asked {
  std::string UUID;                      // the one object; empty for a batch, a listing or a write
  std::string VaultUUID;                 // that of the items, or of the vault itself; empty for other objects
  std::vector<std::string> ItemUUIDs;    // of a batch, or of a write
  std::optional<uint32_t> BasedOn;       // of a write: the vault content version that it was sent against
  bool Cached = false;                   // a copy whose version the cache has judged against the overview already
  std::string Query;                     // the name, domain or ID by which a listing gave the one object
  bool Creation = false;                 // a creation, whose reply is the record made: by UUID where it sent one
  std::vector<SentMember> Sent;          // of a creation: what else it set, by which its record is known
  std::vector<SentMember> Filter;        // of a listing by a filter: the values that each record's member is one of
  std::string SealedBy;                  // of a vault's item listing: the ID of the vault's key, where it is known
  std::optional<std::string> Unchecked;  // why the reply carries nothing to check; it is then only read
  std::vector<Changed> Changes;          // of a change answered with "{}": the objects that a name can find in it

  static Asked Nothing(std::string_view why);
  // A change answered with "{}" of objects that a name can find; nothing else may say that a change's reply is not
  // read.
  static Asked Change(seen::Kind kind, std::vector<std::string> uuids);
  static Asked Deletion(seen::Kind kind, std::vector<std::string> uuids);
  static Asked TokensChange(std::string_view serviceAccountUUID);

  static Asked Object(std::string_view uuid, std::string_view vaultUUID = {});
  static Asked Found(std::string_view uuid, std::string_view vaultUUID, std::string_view query);
  static Asked Items(std::string_view vaultUUID, std::vector<std::string> itemUUIDs);
  static Asked Listing(std::string_view vaultUUID);
  static Asked Vaults();
  static Asked Write(std::string_view vaultUUID, uint32_t basedOn, std::vector<std::string> itemUUIDs);
  static Asked Created(std::string_view uuid, std::vector<SentMember> sent = {});
  // Members of one name are the values that a record may carry under it; a name the filter lacks is not checked.
  static Asked Filtered(std::vector<SentMember> filter);
  Asked FromCache() &&;

 private:
  Asked() = default;
};

// A reply that is older than a version which this process knows. A read from a lagging replica asks again.
struct OlderReplyError : ErrorDetail {
  explicit OlderReplyError(std::string text) : Text(std::move(text)) {}
  std::string Message() const override { return Text; }

  std::string Text;
};

// Whether the record is what was asked for, and no older than the versions that this process has seen of its vault
// (records/seen/seen.h, consistency.h), which a record that passes raises:
// one item or vault by its ID, every item of a batch, a vault's listing, and a write's reply, which has to name every
// item written and no other, and show a vault content version newer than the one the write was based on, and than any
// seen of its vault, unless it refuses every item. Identifiers compare
// without letter case, except those of a batch, which compare as they are. A copy from the cache is judged by its
// identity only, as the cache has judged its version. The reply to a creation has to be the record made: its UUID where
// the request sent one, and each other member sent; otherwise whether the service made it is unknown, and the failure
// says that the request may have taken effect.
Status Admit(const model::VaultItemResponse& record, const Asked& asked);
Status Admit(const model::BatchVaultItemResponse& record, const Asked& asked);
Status Admit(const model::VaultItemsResponse& record, const Asked& asked);
Status Admit(const model::UpdateVaultItemsResponse& record, const Asked& asked);
Status Admit(const model::Vault& record, const Asked& asked);
// A listing of vaults: each no older than what the process has seen of it.
Status Admit(const std::vector<model::Vault>& record, const Asked& asked);
// A person or a group: no older than any version of it seen, and, where a lookup found it by a name or an address
// (Asked::Found), one that still answers to it.
Status Admit(const model::User& record, const Asked& asked);
// A service account's own record: a person's, and no older in its tokens' version either, which holds the listing of
// its tokens through which a token is found by name.
Status Admit(const model::ServiceAccountUser& record, const Asked& asked);
// A listing of users by a filter: each user one that the filter names.
Status Admit(const std::vector<model::PartialUser>& record, const Asked& asked);
Status Admit(const model::Group& record, const Asked& asked);
// A copy of what a vault's record opened to (records/model/opened.h): one of the vault asked for. Only its identity is
// checked, as only the cache keeps one.
Status Admit(const model::OpenedCopy& record, const Asked& asked);
// Once opened, an item that a listing gave for a query: that item, of that vault, and one that the query still names.
Status Admit(const local::DecryptedVaultItem& record, const Asked& asked);

}  // namespace qx::request
