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
  if (!access || (access->ACL & bits) != bits) return Refusal(403);
  return vault;
}

Reply Reply::Bytes(std::string bytes) {
  Reply reply;
  reply.Body = std::move(bytes);
  return reply;
}

}  // namespace qx::sandbox
