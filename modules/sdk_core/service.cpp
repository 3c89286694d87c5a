/*
 * Talks to the account service for the signed-in user. Send reads the session, signs the request
 * with a MAC, seals the body, and opens the sealed reply. On top of it, loadKeyset fetches the
 * user's keyset once and keeps the symmetric key, with which SealForUser and OpenForUser work.
 * Send also keeps the session's unlock key, which loadKeyset needs, so a request has to come
 * before the keyset is opened.
 */
#include "sdk_core/service.h"

#include "core/settings/settings.h"
#include "runtime/crypto.h"
#include "runtime/kernel.h"
#include "sdk_core/host.h"

namespace qx::sdk {
namespace {

Result<json::Value> decodeKey(const json::Value& encoded) {
  return json::Parse(QX_TRY(base64::Decode(encoded.String())));
}

// Milliseconds written as seconds with three decimals: 1700000000123 gives "__t=1700000000.123".
// The clock must give at least three digits for the point to have a place.
std::string timeStampQuery() {
  std::string digits = json::Decimal(UnixMilliseconds());
  return "__t=" + digits.insert(digits.size() - 3, ".");
}

std::string hostOf(std::string_view address) {
  address.remove_prefix(address.find("//") + 2);
  std::string host(address.substr(0, address.find_first_of(":/")));
  for (char& c : host) c = c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
  return host;
}

// The message covers the session, method, target and request ID, so a change to one of them no
// longer fits the MAC. The ID is also sent in clear: for request 7 the result is "v1|7|" and 16
// characters, the base64 of the first 12 bytes.
Result<std::string> requestMAC(const json::Value& session, const json::Value& key, std::string_view method,
                               std::string_view target) {
  constexpr size_t kMACSize = 12;
  const std::string requestID = json::Decimal(session["nextRequestId"].Uint());
  const std::string message = Concat({session["uuid"].String(), "|", method, "|", target, "|v1|", requestID});
  const std::string mac = crypto::HMAC(QX_TRY(crypto::KeyedHash(key, settings::kRequestMACLabel)), message);
  return Concat({"v1|", requestID, "|", base64::RawURLEncode({mac.data(), kMACSize})});
}

// An empty value leaves the whole line out, as for a session without a throttle token.
std::string header(std::string_view name, std::string_view value) {
  return value.empty() ? "" : Concat({name, ": ", value, "\n"});
}

// The codes matter to callers: a conflict makes apply start over, and not found gets a clearer
// message in LoadEnvironment. Statuses without a code are told apart by their text alone.
Error refusal(uint32_t status) {
  switch (status) {
    case 401: return {kAuthExpired, "the session has expired. Run 'qx signin' and try again"};
    case 403: return Fail("you don't have permission to do that");
    case 404: return {kNotFound, "the requested resource was not found"};
    case 409: return {kConflict, "the Environment keeps being changed by someone else. Try again"};
    case 429: return {kRateLimitExceeded, "too many requests. Try again later"};
    default: return Fail("the server answered with status ", json::Decimal(status));
  }
}

}  // namespace

Result<json::Value> Service::Send(std::string_view method, std::string_view path, const json::Value& body) {
  // Read once per request, since each read reserves a request ID and the MAC must carry the one
  // reserved for it.
  const json::Value session = QX_TRY(CurrentSession());
  const json::Value key = QX_TRY(decodeKey(session["rawKey"]));
  unlockKey_ = session["auk"];

  const std::string_view address = config_["signInAddress"].String();
  // Built once and used for both the MAC and the URL. A second call for the time could differ by a
  // millisecond, and the two would no longer agree.
  const std::string resource = Concat({path, "?", timeStampQuery()});
  const std::string mac = QX_TRY(requestMAC(session, key, method, hostOf(address) + resource));
  const std::string headers = Concat({
      header("X-Drummalin-MAC", mac),
      header("X-Drummalin-Session-ID", session["uuid"].String()),
      header("X-Drummalin-Client", config_["xDrummalinClient"].String()),
      header("QX-User-Agent", config_["qxUserAgent"].String()),
      header("User-Agent", config_["userAgent"].String()),
      header("QX-Throttling-Token", session["throttleToken"].String()),
  });
  const std::string sealed = body.IsNull() ? "" : json::Encode(QX_TRY(crypto::Seal(key, body)));

  const kernel::Response reply =
      QX_TRY(kernel::Request(method, Concat({address, resource}), headers, sealed), "error sending request");
  kernel::Log(Concat({"sdk: ", method, " ", path, " answered ", json::Decimal(reply.Status)}));
  if (reply.Status != 200) return refusal(reply.Status);

  // By now the service has answered 200, so a write may have been done even though its reply can't
  // be read. The error says so for every method but GET.
  const std::string unreadable =
      Concat({"can't read the server's reply", method == "GET" ? "" : " (the request may have taken effect)"});
  return QX_TRY(crypto::Open(key, QX_TRY(json::Parse(reply.Body), unreadable)), unreadable);
}

Status Service::loadKeyset() {
  // The symmetric key doubles as the mark that the keyset is loaded. It is set only after it
  // opens, so a failed attempt leaves it null and the next call tries again.
  if (!symmetricKey_.IsNull()) return {};
  const json::Value reply = QX_TRY(Send("GET", "/api/v2/account/keysets"));
  const json::Value unlockKey = QX_TRY(decodeKey(unlockKey_));
  for (const json::Value& keyset : reply["keysets"].Elements()) {
    // An account may list several keysets. The one to use was encrypted by the key whose ID
    // matches the session's unlock key.
    if (keyset["encryptedBy"].String() != unlockKey["kid"].String()) continue;
    symmetricKey_ = QX_TRY(crypto::Open(unlockKey, keyset["encSymKey"]), "can't open your keyset");
    encryptedPrivateKey_ = keyset["encPriKey"];
    return {};
  }
  return Fail("the account has no keyset for this user");
}

Result<json::Value> Service::SealForUser(const json::Value& content) {
  QX_TRY(loadKeyset());
  return crypto::Seal(symmetricKey_, content);
}

Result<json::Value> Service::OpenForUser(const json::Value& message) {
  QX_TRY(loadKeyset());
  // An "enc" that starts with "RSA" marks a message encrypted to the public key. The private key
  // is itself sealed under the symmetric key, and is opened at the first such message and then
  // kept.
  if (!message["enc"].String().starts_with("RSA")) return crypto::Open(symmetricKey_, message);
  if (privateKey_.IsNull()) privateKey_ = QX_TRY(crypto::Open(symmetricKey_, encryptedPrivateKey_));
  return crypto::Open(privateKey_, message);
}

}  // namespace qx::sdk
