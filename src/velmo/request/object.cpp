#include "velmo/request/object.h"

#include "base/text/quote.h"
#include "base/text/unicode.h"
#include "records/model/group.h"
#include "records/model/item.h"
#include "records/model/user.h"
#include "records/model/vault.h"
#include "velmo/request/consistency.h"

namespace qx::request {
namespace {

// The service's identifiers have no letter case of their own, and a user may type one in either.
Status checkIdentity(std::string_view kind, std::string_view sent, std::string_view asked) {
  if (text::EqualFold(sent, asked)) return {};
  return Fail("the service answered the request for {} {} with {} {}", kind, Quote(asked), kind, Quote(sent));
}

Status checkVersion(std::string_view what, std::string_view kind, uint32_t sent, uint32_t known) {
  if (sent >= known) return {};
  constexpr std::string_view kFormat =
      "the service answered with an older version of {}: its {} version is {}, where {} is known";
  return OlderReplyError(fmt::format(kFormat, what, kind, sent, known));
}

}  // namespace

Status CheckObject(const model::VaultItemResponse& reply, const ObjectID& asked) {
  QX_TRY(checkIdentity("item", reply.Item.UUID, asked.UUID));
  const std::optional<KnownVersions> known = KnownVersionsOfVault(asked.VaultUUID);
  if (!known) return {};
  return checkVersion(fmt::format("item {}", Quote(asked.UUID)), "vault content", reply.ContentVersion,
                      known->ItemContent);
}

Status CheckObject(const model::Vault& reply, const ObjectID& asked) {
  QX_TRY(checkIdentity("vault", reply.UUID, asked.UUID));
  const std::optional<KnownVersions> known = KnownVersionsOfVault(asked.UUID);
  if (!known) return {};
  const std::string what = fmt::format("vault {}", Quote(asked.UUID));
  QX_TRY(checkVersion(what, "content", reply.ContentVersion, known->Content));
  return checkVersion(what, "attribute", reply.AttrVersion, known->Attr);
}

Status CheckObject(const model::User& reply, const ObjectID& asked) {
  return checkIdentity("user", reply.UUID, asked.UUID);
}

Status CheckObject(const model::Group& reply, const ObjectID& asked) {
  return checkIdentity("group", reply.UUID, asked.UUID);
}

}  // namespace qx::request
