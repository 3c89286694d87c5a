/*
 * Keeps a hash-linked log of signed entries for an account and serves the routes that read and
 * extend it. An entry comes in through append when it stands alone, or through LogChange when it
 * accompanies a change made by another route. Both have verify check the signature, the author and
 * the place in the chain before they store it. A caller must therefore have registered a key, as
 * addSigningKey does, before its first entry.
 */
#include "sandbox/service/trust_log.h"

#include <algorithm>

#include "base/encoding/encoding.h"
#include "base/text/strings.h"
#include "security/crypto/ecdsa_key.h"
#include "security/crypto/primitives.h"

namespace qx::sandbox {
namespace {

// The actions of an entry that may come next. It must be signed with the key that the service knows for the caller.
Result<json::Array> verify(const Call& call, const std::string& entry) {
  // The key is taken from the caller's stored keyset, not from the entry, so an entry signed with
  // a key that it merely brings along fails.
  const std::optional<jwk::ECDSAPubKey>& registered = call.Me().Keyset.SPubKey;
  if (!registered) return Fail("the author has no signing key");
  const auto key = QX_TRY(crypto::ToPlatformKey(*registered));
  const json::Value payload = QX_TRY(json::Parse(QX_TRY(key.VerifyRaw(QX_TRY(crypto::JWS::Parse(entry))))));
  // The signature proves only which key signed. The payload must also name this account, this user
  // and both coordinates of this key, or an entry made for another account could be used here.
  if (payload["account"].String() != call.Stored.Account.UUID || payload["author"].String() != call.Session->UserUUID ||
      payload["authorKey"]["x"].String() != registered->X || payload["authorKey"]["y"].String() != registered->Y) {
    return Fail("the entry names another account, author or key");
  }

  const std::vector<std::string>& entries = call.Stored.TrustLog.Entries;
  // Numbers start at 1, so with two entries stored the next must be number 3. A caller whose entry
  // was overtaken by another one gets 409 here.
  if (payload["number"].Int() != std::ssize(entries) + 1) return Refusal(409);
  // The hash covers the whole stored text of the last entry, so entries have to be stored exactly
  // as they arrived. Encoding one anew would break the link to the next.
  const std::string previous = entries.empty() ? "" : base64::RawURLEncode(crypto::SHA256(entries.back()));
  if (payload["previous"].String() != previous) return Fail("the entry breaks the chain");
  return payload["actions"].Elements();
}

Result<Reply> status(Call& call) {
  const TrustLog& log = call.Stored.TrustLog;
  if (!log.On) return Refusal(404);
  json::Object reply{{"length", log.Entries.size()}};
  if (const auto found = log.Bookmarks.find(call.Session->UserUUID); found != log.Bookmarks.end()) {
    reply["bookmark"] = found->second;
  }
  return reply;
}

Result<Reply> entries(Call& call) {
  const TrustLog& log = call.Stored.TrustLog;
  if (!log.On) return Refusal(404);
  const uint64_t from = QX_TRY(text::ParseUint(call.Request.Target.Query().Get("from")));
  // "from" counts from 1: with five entries, 3 skips two and returns the last three, 0 counts as
  // 1, and 9 is cut down to five skipped, which gives an empty list. The maximum has to be taken
  // before the subtraction, as an unsigned 0 - 1 would wrap round.
  const size_t skipped = std::min(std::max<size_t>(from, 1) - 1, log.Entries.size());
  return json::Object{{"entries", json::Array(log.Entries.begin() + skipped, log.Entries.end())}};
}

// For entries that accompany no other change.
Result<Reply> append(Call& call) {
  TrustLog& log = call.Stored.TrustLog;
  const std::string entry = QX_TRY(json::Parse(call.Body))["trustLogEntry"].String();
  const json::Array actions = QX_TRY(verify(call, entry));
  // The first action decides: "Enable" while the log is off, "EnableIdBootstrap" once it is on.
  if (actions.empty() || actions.front().Find(log.On ? "EnableIdBootstrap" : "Enable") == nullptr) {
    return Fail("the entry cannot stand alone");
  }
  log.On = true;
  log.Entries.push_back(entry);
  return Reply();
}

Result<Reply> addSigningKey(Call& call) {
  User& me = call.Me();
  // A second key gets 409, so this route cannot replace the key against which verify checks
  // entries.
  if (me.Keyset.SPubKey) return Refusal(409);
  const json::Value body = QX_TRY(json::Parse(call.Body));
  const auto publicKey = QX_TRY(json::FromValue<jwk::ECDSAPubKey>(body["spubKey"]));
  // The converted key is dropped. The call is there to turn away a key that the platform cannot
  // use, which would otherwise make verify fail for each later entry.
  QX_TRY(crypto::ToPlatformKey(publicKey));
  me.Keyset.EncSPriKey = QX_TRY(json::FromValue<crypto::JweB>(body["encSPriKey"]));
  me.Keyset.SPubKey = publicKey;
  ++me.Record.KeysetVersion;
  return Reply();
}

Result<Reply> buildSigningKeyCache(Call& call) {
  // Each call takes one step off the count. From 2, the first call reports false, the second true,
  // and later ones stay true.
  return json::Object{{"complete", --call.Stored.TrustLog.CacheBuildSteps <= 0}};
}

Result<Reply> usersMissingSigningKey(Call& call) {
  json::Array users;
  for (const auto& [id, user] : call.Stored.Users) {
    // Users who have a signing key already are left out, and so are those without a public key,
    // for whom there would be no "pubKey" to report.
    if (user.Keyset.SPubKey || !user.Keyset.PubKey) continue;
    users.push_back(json::Object{
        {"userUuid", id}, {"keysetUuid", user.Keyset.UUID}, {"pubKey", json::ToValue(user.Keyset.PubKey)}});
  }
  return json::Object{{"users", std::move(users)}};
}

}  // namespace

Status LogChange(Call& call, std::string_view kind, const std::vector<std::string>& subjects) {
  TrustLog& log = call.Stored.TrustLog;
  if (log.Unchecked) return {};
  // A body that is not JSON becomes null instead of an error, so a route with another kind of body
  // can still call this.
  const json::Value body = json::Parse(call.Body).value_or(nullptr);
  const std::string& entry = body["trustLogEntry"].String();
  if (!log.On || subjects.empty()) return entry.empty() ? Status() : Fail("this change takes no trust-log entry");
  if (entry.empty()) return Fail("the change has no trust-log entry");

  std::vector<std::string> logged;
  for (const json::Value& action : QX_TRY(verify(call, entry))) logged.push_back(action[kind]["uuid"].String());
  // Order is free but the count is not: for the subjects {a, b}, the actions {b, a} pass, while
  // {a} and {a, b, b} fail.
  if (!std::is_permutation(logged.begin(), logged.end(), subjects.begin(), subjects.end())) {
    return Fail("the trust-log entry describes another change");
  }
  // The entry is stored at this point, so a route that failed after this call would leave an entry
  // for a change that was not made.
  log.Entries.push_back(entry);
  // The return for empty subjects above is what makes front() valid here. The bookmark is filed
  // under the first subject, and status looks it up by the caller's user UUID.
  if (const json::Value* bookmark = body.Find("trustLogBookmark")) log.Bookmarks[subjects.front()] = bookmark->String();
  return {};
}

Routes TrustLogRoutes() {
  return {
      {"GET /api/v1/trustlog", status},
      {"GET /api/v1/trustlog/entries", entries},
      {"POST /api/v1/trustlog/entries", append},
      {"POST /api/v1/trustlog/signing-key", addSigningKey},
      {"POST /api/v1/users/missing-signing-key/build-cache", buildSigningKeyCache},
      {"GET /api/v1/users/missing-signing-key", usersMissingSigningKey},
  };
}

}  // namespace qx::sandbox
