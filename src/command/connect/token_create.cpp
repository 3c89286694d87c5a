#include "base/text/strings.h"
#include "command/connect/connect.h"
#include "command/names.h"
#include "core/errors/errors.h"
#include "secrets/search/service_account.h"
#include "secrets/search/vault.h"
#include "terminal/flag/duration.h"
#include "terminal/usage/usage.h"
#include "terminal/validator/validator.h"
#include "velmo/api/account.h"
#include "velmo/api/object_data.h"
#include "velmo/api/service_account_tokens.h"
#include "velmo/api/users.h"
#include "velmo/sajwt/sajwt.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"(Issue a new token for a Zivizer server.

Returns a token.

A token can only be given vaults that its server has access to. Grant a server
access to a vault with 'qx connect vault grant'. A server can't be granted
access to your Personal, Private, or Employee vault.

By default a token gets the server's own permissions on a vault. To limit it to
reading or to writing, put a comma and 'r' or 'w' after the vault.)";

constexpr char kExample[] = R"(Issue a token that reads one vault for 30 days:

	qx connect token create "Dev k8s token" --server Dev --vault Kubernetes,r --expires-in 30d

Issue a token that writes to one vault and reads another:

	qx connect token create "Prod: Customer details" --server Prod --vault Customers,w --vault Vendors,r)";

constexpr uint64_t kReadACL = 0x30;
constexpr uint64_t kWriteACL = 0x1C0;

struct VaultRequest {
  std::string_view Query;
  uint64_t ACL = 0;  // zero for all that the server has
};

// Any other suffix is part of the name, so that a mistyped limit finds no vault.
VaultRequest parseVault(std::string_view value) {
  const text::Halves halves = text::CutLast(value, ",");
  if (halves.After == "r") return {halves.Before, kReadACL};
  if (halves.After == "w") return {halves.Before, kWriteACL};
  if (halves.After == "rw") return {halves.Before, kReadACL | kWriteACL};
  return {value};
}

// What was stored when the server was set up.
struct Issuer {
  crypto::ECDSAPrivateKey Key;
  std::string BearerToken;
};

Result<Issuer> loadIssuer(velmo::API& api, std::string_view serverUUID) {
  objects::DataValueConnectCreateToken stored;
  if (const Status read = api.ObjectData().GetObjectData(objects::kObjectTypeConnect, serverUUID, stored); !read) {
    return errors::Wrap(read.error(), "failed to GetObjectData");
  }
  if (stored.Token.empty()) return Fail("integration bearer token is missing");
  if (!stored.SPriKey) return Fail("integration signing key is missing");
  const auto key = crypto::ECDSAFromJWK(*stored.SPriKey);
  if (!key) return errors::Wrap(key.error(), "failed to ECDSAFromJWK");
  return Issuer{*key, stored.Token};
}

class connectTokenCreateCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {
        .Use = "create", .Short = "Issue a token for a Torvane Zivizer server", .Long = kHelp, .Example = kExample};
    cmd.Flags.AddArray("vault", vaults_, "Issue a token on these vaults.", {.Names = names::kVault});
    cmd.Flags.AddArray("vaults", vaults_, "Issue a token on these vaults.", {.Hidden = true, .Names = names::kVault});
    cmd.Flags.Add("server", server_, "Issue a token for this server.", {.Required = true, .Names = names::kServer});
    cmd.Flags.Add(
        "expires-in", expiresIn_,
        "Set how long the Zivizer token is valid for in (s)econds, (m)inutes, (h)ours, (d)ays, and/or (w)eeks.");
    Bind(Arg(name_, {.Name = "tokenName"}));
  }

  Status Validate() override {
    if (vaults_.empty()) return usage::Errorf("must pass either the '--vault' flag or the '--vaults' flag");
    if (expiresIn_.IsNegative()) return usage::Errorf("'--expires-in' duration cannot be negative");
    return validator::RequireQuery("<server>", server_);
  }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    model::Account account = QX_TRY(api->Account().GetInfo({model::account_attr::kMe}));
    if (!account.Me) return api::ErrNoSignedInUser;
    account.Me = QX_TRY(api->Users().GetByUUID(account.Me->UUID, {model::user_attr::kVaultAccess}));

    const std::string serverUUID = QX_TRY(findServer(*api));
    const Issuer server = QX_TRY(loadIssuer(*api, serverUUID));
    const sajwt::Grant grant = QX_TRY(requestedGrant(*api, *account.Me, serverUUID));

    const auto complete = [&](jwt::SAJWT& claims) {
      claims.Token = server.BearerToken;
      if (expiresIn_.Value() != 0s) claims.Expiry = claims.IssuedAt + expiresIn_.Value();
    };
    const auto claims = sajwt::Create(account, serverUUID, {}, grant,
                                      {sajwt::AudienceOption({std::string(sajwt::kConnectAudience)}), complete});
    if (!claims) return Fail("Couldn't issue the token: {}", Quote(claims.error().Message()));
    return issue(*api, *claims, server.Key, account.Me->UUID);
  }

 private:
  Result<std::string> findServer(velmo::API& api) const {
    const auto servers = search::ConnectFromQuery(api, server_);
    if (!servers) return errors::Wrap(servers.error(), "failed to GetByUUID integration");
    if (servers->size() != 1) {
      return Fail("There are {} servers that match {}. Try again and specify the server’s UUID instead.",
                  servers->size(), Quote(server_));
    }
    return servers->front().UUID;
  }

  Result<sajwt::Grant> requestedGrant(velmo::API& api, const model::User& me, std::string_view serverUUID) const {
    std::vector<std::string> queries;
    for (const std::string& value : vaults_) queries.emplace_back(parseVault(value).Query);
    sajwt::Grant grant = {.Vaults = QX_TRY(search::VaultsFromIDs(api, queries)), .UserAccess = me.VaultAccess};

    // By ID, since a name finds its vault in any letter case, and a limit that is missed grants everything.
    for (size_t i = 0; i < grant.Vaults.size(); ++i) grant.Requested[grant.Vaults[i].UUID] = parseVault(vaults_[i]).ACL;

    const auto server = api.Users().GetByUUID(serverUUID, {model::user_attr::kVaultAccess});
    if (!server) return errors::Wrap(server.error(), "failed to GetByUUID for service account");
    grant.SubjectAccess = server->VaultAccess;
    return grant;
  }

  Status issue(velmo::API& api, const jwt::SAJWT& claims, const crypto::ECDSAPrivateKey& key,
               std::string_view userUUID) const {
    const auto token = claims.SignedSerialize(key);
    if (!token)
      return Fail("failed to SignedSerialize token for {}, {}", Quote(userUUID), Quote(token.error().Message()));
    const auto hash = jwt::SignatureHash(*token);
    if (!hash) return Fail("failed to SignatureHash: {}", Quote(hash.error().Message()));
    const Status registered = api.ServiceAccountTokens().RegisterToken(name_, key.KID, claims, *hash);
    if (!registered) return Fail("failed to RegisterToken: {}", Quote(registered.error().Message()));
    return deps_.IO().Stdout().Print("{}\n", *token);
  }

  std::string name_;
  std::string server_;
  std::vector<std::string> vaults_;
  flag::Duration expiresIn_;
};

}  // namespace

void RegisterConnectTokenCreate(cli::Command& parent, Dependencies& deps) {
  Add<connectTokenCreateCommand>(parent, deps);
}

}  // namespace qx::command
