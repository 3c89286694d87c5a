/*
 * Keeps one user's checked Chain in step with the service and adds entries to it. Open picks the
 * bookmark to resume from, CatchUp fetches and checks what came after it, and Record signs against
 * the current end of the chain, catching up and signing again if that place was taken. The
 * bookmark is written only after the new entries have passed Append.
 */
#include "trust_log/log.h"

#include "runtime/crypto.h"
#include "trust_log/host.h"

namespace qx::trustlog {

Log::Log(const json::Value& config)
    : account_(config["account_uuid"].String()),
      user_(config["user_uuid"].String()),
      symmetricKey_(config["symmetric_key"]),
      signingKey_(config["signing_key"]),
      chain_(account_, {}) {}

Result<bool> Log::Open() {
  Result<json::Value> reply = Request("GET", "/api/v1/trustlog");
  // Tested before the error is passed on, as a 404 means that there is no log.
  if (!reply && HasStatus(reply.error(), 404)) return false;
  const json::Value status = QX_TRY(std::move(reply));

  // One stored by the host wins; the service's is used only where there is none.
  json::Value bookmark = QX_TRY(ReadBookmark(account_));
  // A service account starts from where the log stood for whoever made it.
  if (const std::string_view given = status["bookmark"].String(); bookmark.IsNull() && !given.empty()) {
    bookmark = QX_TRY(crypto::Open(symmetricKey_, QX_TRY(json::Parse(given))), "opening the first bookmark");
  }
  chain_ = Chain(account_, bookmark);
  return true;
}

Status Log::CatchUp() {
  const uint64_t known = chain_.Length();
  const json::Value reply = QX_TRY(Request("GET", "/api/v1/trustlog/entries?from=" + json::Decimal(known)));
  const std::vector<json::Value>& entries = reply["entries"].Elements();
  // The request includes the last known entry, to compare its hash. With 5 known, the reply must
  // begin with that same entry 5, and checking starts at index 1 with entry 6.
  if (known > 0 && (entries.empty() || !chain_.EndsWith(entries.front().String()))) {
    return Fail("the trust log no longer holds entry ", json::Decimal(known), " as this device saw it");
  }
  for (size_t i = known > 0 ? 1 : 0; i < entries.size(); ++i) QX_TRY(chain_.Append(entries[i].String()));
  return chain_.Length() == known ? Status() : WriteBookmark(account_, chain_.Bookmark());
}

Result<json::Value> Log::Record(const json::Value& actions, Delivery deliver, const json::Value& input) {
  constexpr int kAttempts = 5;
  QX_TRY(ensureSigningKey());
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::string entry = QX_TRY(chain_.Sign(user_, signingKey_, actions));
    // Tried on a copy, so an entry that the chain would refuse is never sent, and a failed
    // delivery leaves chain_ alone.
    Chain next = chain_;
    QX_TRY(next.Append(entry));

    Result<json::Value> reply = deliver(entry, next, input);
    if (reply) {
      chain_ = std::move(next);
      // The change is made and its reply must get through. The next run catches up by itself.
      Ignore(WriteBookmark(account_, chain_.Bookmark()));
      return reply;
    }
    // Only a conflict is tried again. After other errors the change may have been made, and a
    // second try could make it twice.
    if (!HasStatus(reply.error(), 409)) return reply;
    QX_TRY(CatchUp());
    // If entry 6 was refused and the chain still ends at 5, nobody else took the place and signing
    // anew would not help.
    if (chain_.Length() < next.Length()) return reply;  // the conflict is with the change itself
  }
  return Error{kRetry, "other entries kept coming first"};
}

// Old keysets have none.
Status Log::ensureSigningKey() {
  if (!signingKey_.IsNull()) return {};
  const json::Value key = QX_TRY(crypto::NewSigningKey(symmetricKey_["kid"].String()));
  const json::Value sealed = QX_TRY(crypto::Seal(symmetricKey_, key));
  const json::Value body = json::Object({{"encSPriKey", sealed}, {"spubKey", PublicHalf(key)}});
  QX_TRY(Request("POST", "/api/v1/trustlog/signing-key", body));
  // Adopted only once the service has taken it; after a failed request the next Record makes a new
  // key.
  signingKey_ = key;
  return ReportSigningKey(key);
}

Result<json::Value> PostEntry(std::string_view entry, const Chain&, const json::Value&) {
  return Request("POST", "/api/v1/trustlog/entries", json::Object({{"trustLogEntry", entry}}));
}

}  // namespace qx::trustlog
