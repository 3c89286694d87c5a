/*
 * Connects the trust log to a signed-in client. optionsFor gathers the session, the active keyset,
 * the bookmark storage and an HTTP transport into the options that both ways in need. Open then
 * asks the module whether the log is on, while Enable first has the service finish its signing key
 * cache and list the users without a signing key, and hands them over as it turns the log on.
 */
#include "peers/trustlog/controller.h"

#include "peers/trustlog/bookmarks.h"
#include "peers/trustlog/client.h"
#include "records/model/session.h"
#include "velmo/api/keysets.h"
#include "velmo/endpoint/endpoint.h"
#include "velmo/endpoint/people.h"

namespace qx::trustlog {
namespace {

struct BuildCacheResponse {
  bool Complete = false;

  static void Describe(auto& self, auto& field) { field("complete", self.Complete); }
};

// The same three members under the names the service uses. IdBootstrapUser has the module's names,
// so the two descriptions must stay apart.
struct UserMissingSigningKey : IdBootstrapUser {
  static void Describe(auto& self, auto& field) {
    field("userUuid", self.UserUUID);
    field("keysetUuid", self.KeysetUUID);
    field("pubKey", self.SeededEncryptionKey);
  }
};

struct UsersMissingSigningKeyResponse {
  std::vector<UserMissingSigningKey> Users;

  static void Describe(auto& self, auto& field) { field("users", self.Users); }
};

// The returned function shares ownership of auth, so it can outlive the client it came from.
HTTPTransport transportOver(std::shared_ptr<request::AuthSource> auth) {
  return [auth = std::move(auth)](std::string_view method, std::string_view endpoint, std::string body,
                                  const http::Headers& headers) -> Result<http::Response> {
    // Through the shared route binding, so that a stored address without a scheme or domain works here too.
    // The trust log takes its replies as they came, and judges them itself.
    const request::Asked judged = request::Asked::Nothing("a call of the trust log, which judges its replies itself");
    endpoint::Endpoint route{
        .Method = request::InitHttpMethod(method), .URL = QX_TRY(url::Parse(endpoint)), .Asks = judged};
    // An empty body is left unset, so the request goes out without one.
    if (!body.empty()) route.Body = std::move(body);
    auto call = QX_TRY(std::move(route).Request(auth));
    return call.DoEncryptedHTTP(headers);
  };
}

// The options keep a reference to keysets, so keysets must outlive any trust log client made from
// them.
Result<ClientOptions> optionsFor(const api::Client& client, api::KeysetController& keysets) {
  const auto session = QX_TRY(client.Session());
  const auto keyset = QX_TRY(keysets.ActiveKeyset(), "trustlog: active keyset unavailable");
  // A successful lookup can still yield no keyset, and the lines below dereference it.
  if (!keyset) return Fail("trustlog: active keyset unavailable");

  ClientOptions options;
  options.Transport = transportOver(client.Auth());
  options.Storage = {GetBookmark, WriteBookmark};
  // Takes over a signing key that the module reports, by making it the key pair of the active
  // keyset. A key that can't be converted fails the callback and leaves the keyset as it was.
  options.OnNewSigningKey = [&keysets](const jwk::ECDSAKey& key) -> Status {
    keysets.SetActiveSigningKeyPair(QX_TRY(crypto::ECDSAFromJWK(key)));
    return {};
  };
  options.AccountUUID = session->AccountUUID;
  options.UserUUID = session->UserUUID;
  options.SymmetricKey = keyset->SymKey.JWK();
  options.DecryptionKey = keyset->EncryptionKeyPair.JWK();
  // Left empty for a user without a signing key: Open goes on, and Enable refuses.
  if (keyset->SigningKeyPair) options.SigningKey = keyset->SigningKeyPair->JWK();
  return options;
}

// Repeats the request until the service reports the cache complete, with no pause between rounds.
// A failed request ends it at once, and so do 100 replies without completion, so it can't loop
// forever.
Status buildSigningKeyCache(const api::Client& client) {
  constexpr int kMaxIterations = 100;
  for (int i = 0; i < kMaxIterations; ++i) {
    auto call = QX_TRY(client.Bind(endpoint::BuildSigningKeyCache()), "trustlog: build signing key cache request");
    BuildCacheResponse reply;
    QX_TRY(call.DoEncrypted(&reply), "trustlog: build signing key cache");
    if (reply.Complete) return {};
  }
  return Fail("trustlog: signing key cache did not complete after {} iterations", kMaxIterations);
}

Result<std::vector<IdBootstrapUser>> idBootstrapUsers(const api::Client& client) {
  // Comes first, so that the list is asked for only once the cache is complete.
  QX_TRY(buildSigningKeyCache(client));
  auto call =
      QX_TRY(client.Bind(endpoint::GetUsersMissingSigningKey()), "trustlog: get users missing signing key request");
  UsersMissingSigningKeyResponse reply;
  QX_TRY(call.DoEncrypted(&reply), "trustlog: get users missing signing key");
  // Copies only the base of each user, which loses nothing because UserMissingSigningKey adds no
  // members.
  return std::vector<IdBootstrapUser>(reply.Users.begin(), reply.Users.end());
}

}  // namespace

Result<std::unique_ptr<api::TrustLogClient>> Controller::Open(const api::Client& client,
                                                              api::KeysetController& keysets) {
  // A null client passes through as null, so callers must test for it even on success.
  return QX_TRY(NewClient(QX_TRY(optionsFor(client, keysets))));
}

Result<std::unique_ptr<Client>> Controller::Enable(const api::Client& client, api::KeysetController& keysets) {
  ClientOptions options = QX_TRY(optionsFor(client, keysets));
  // Checked before the requests below, so a user without a key fails without the cache being
  // built.
  if (!options.SigningKey) return Fail("trustlog: signing key is required to enable the trust log");
  const std::vector<IdBootstrapUser> users = QX_TRY(idBootstrapUsers(client));
  // No unlock key verifiers are given, so that member is left out of the module's input.
  return EnableTrustLog(users, {}, std::move(options));
}

}  // namespace qx::trustlog
