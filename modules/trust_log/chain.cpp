/*
 * Follows a hash chain of signed entries: each names the account, its own number and the hash of
 * the entry before it, so none can be dropped or swapped without the next one failing to fit.
 * Append checks an entry and folds its actions into the state, and Sign builds one for the next
 * place without moving the chain. Bookmark and the constructor carry the state from one run to the
 * next.
 */
#include "trust_log/chain.h"

#include "runtime/crypto.h"
#include "trust_log/host.h"

namespace qx::trustlog {
namespace {

// For an entry this covers the exact text, signature included, so the same payload signed
// differently counts as another entry.
std::string hashOf(std::string_view text) { return base64::RawURLEncode(crypto::SHA256(text)); }

// Only the coordinates count, not the key ID. The dot keeps "ab" and "c" from hashing like "a" and
// "bc".
std::string identityOf(const json::Value& key) { return hashOf(Concat({key["x"].String(), ".", key["y"].String()})); }

// Not yet verified: the key to do that with is inside.
Result<json::Value> payloadOf(std::string_view entry) {
  // In "eyA.eyB.sig" these are 3 and 7, so the payload is the 3 characters from 4 on. With one dot
  // or none they are equal.
  const size_t first = entry.find('.');
  const size_t last = entry.rfind('.');
  // The host would also verify the JSON form of a JWS, whose payload lies elsewhere.
  if (first == last || !entry.starts_with("ey")) return Fail("it is not a compact JWS");
  return json::Parse(QX_TRY(base64::RawURLDecode(entry.substr(first + 1, last - first - 1))));
}

}  // namespace

json::Value PublicHalf(const json::Value& signingKey) {
  json::Value key;
  // Copied by name, so the private member of the key stays behind.
  for (const std::string_view member : {"kid", "kty", "crv", "x", "y"}) key.Set(member, signingKey[member]);
  return key;
}

Chain::Chain(std::string_view account, const json::Value& bookmark)
    : account_(account),
      length_(bookmark["number"].Uint()),
      lastHash_(bookmark["hash"].String()),
      identities_(bookmark["identities"]),
      verifiers_(bookmark["verifiers"]) {}

json::Value Chain::Bookmark() const {
  return json::Object(
      {{"number", length_}, {"hash", lastHash_}, {"identities", identities_}, {"verifiers", verifiers_}});
}

bool Chain::EndsWith(std::string_view entry) const { return hashOf(entry) == lastHash_; }

Result<std::string> Chain::Sign(std::string_view author, const json::Value& signingKey,
                                const json::Value& actions) const {
  return crypto::Sign(signingKey, json::Encode(json::Object({
                                      {"account", account_},
                                      {"number", length_ + 1},
                                      {"previous", lastHash_},
                                      {"time", UnixSeconds()},
                                      {"author", author},
                                      {"authorKey", PublicHalf(signingKey)},
                                      {"actions", actions},
                                  })));
}

Status Chain::Append(std::string_view entry) {
  const std::string context = "trust log entry " + json::Decimal(length_ + 1);
  const json::Value payload = QX_TRY(payloadOf(entry), context);
  // This proves only that the holder of the enclosed key signed. Whether that key is the author's
  // is settled below.
  QX_TRY(crypto::Verify(payload["authorKey"], entry), context);
  if (payload["account"].String() != account_ || payload["number"].Uint() != length_ + 1 ||
      payload["previous"].String() != lastHash_) {
    return Fail(context, " does not follow the one before");
  }
  const std::string_view author = payload["author"].String();
  const std::string identity = identityOf(payload["authorKey"]);
  // A removed author has "" here, which equals no hash, so their later entries fail too.
  if (!identities_[author].IsNull() && identities_[author].String() != identity) {
    return Fail(context, " is not signed with its author's key");
  }

  // Nothing from here on can fail, so a refused entry leaves the chain as it was. The author comes
  // before the actions, or an entry that removes its own author would bring them back.
  identities_.Set(author, identity);
  for (const json::Value& action : payload["actions"].Elements()) apply(action);
  lastHash_ = hashOf(entry);
  ++length_;
  return {};
}

// Kinds that say nothing about identities or verifiers are only passed over.
void Chain::apply(const json::Value& action) {
  if (const json::Value& added = action["AddUser"]; !added.IsNull()) {
    identities_.Set(added["uuid"].String(), identityOf(added["identity_key"]));
  }
  if (const json::Value& removed = action["RemoveUser"]; !removed.IsNull()) {
    // Erasing the user instead would make them unknown, and the next key to sign in their name
    // would be accepted.
    identities_.Set(removed["uuid"].String(), "");
  }
  if (const json::Value& verifier = action["AddManagedAccountUnlockKeyVerifier"]; !verifier.IsNull()) {
    verifiers_.Set(verifier["kid"].String(), verifier["mak_verifier"]);
  }
}

}  // namespace qx::trustlog
