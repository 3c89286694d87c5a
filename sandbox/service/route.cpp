/*
 * Gives the routes their common lookups and permission checks, which return a pointer into the
 * stored state or a Refusal with the status to send.
 */
#include "sandbox/service/route.h"

#include "base/text/strings.h"
#include "records/model/permissions.h"

namespace qx::sandbox {

std::set<std::string> Call::Words(std::string_view key) const {
  const std::vector<std::string> listed = text::Split(Request.Target.Query().Get(key), ",");
  std::set<std::string> words(listed.begin(), listed.end());
  words.erase("");
  return words;
}

Result<Vault*> Call::OpenVault(std::string_view uuid, std::string_view permission) const {
  Vault* vault = QX_TRY(Find(Stored.Vaults, uuid));
  const std::optional<model::VaultAccess> access = Stored.CombinedAccess(*vault, Session->UserUUID);
  const uint64_t bits = model::VaultPermissionBits(permission);
  // Every bit asked for has to be there: for bits 0x6, an access of 0x2 is refused.
  if (!access || (access->ACL & bits) != bits) return Refusal(403);
  return vault;
}

// Goes through Me(), so the route must have a session.
Status Call::Require(uint64_t permission) const {
  if (!Stored.UserRecord(Me()).HasPermission(permission)) return Refusal(403);
  return {};
}

Result<User*> Call::FindUser(std::string_view uuid) const {
  User* user = QX_TRY(Find(Stored.Users, uuid));
  if (user->Record.State == model::user_state::kDeleted) return Refusal(404);
  return user;
}

Result<model::Group*> Call::FindGroup(std::string_view uuid) const {
  model::Group* group = QX_TRY(Find(Stored.Groups, uuid));
  if (group->State == model::group_state::kDeleted) return Refusal(404);
  return group;
}

// Sets the body directly, since the constructor from a record would encode the bytes as JSON.
Reply Reply::Bytes(std::string bytes) {
  Reply reply;
  reply.Body = std::move(bytes);
  return reply;
}

}  // namespace qx::sandbox
