/*
 * Creates an events integration: a service account, its token, and a stored record of the signing
 * key. Run gathers the account and the audience, creates the service account with the claims,
 * stores the key, and only then prints the token. The order matters, as the store can fail when
 * the service account already exists.
 */
#include "base/text/strings.h"
#include "base/url/url.h"
#include "command/events_api/events_api.h"
#include "command/halfway.h"
#include "core/settings/settings.h"
#include "terminal/flag/duration.h"
#include "terminal/usage/usage.h"
#include "velmo/api/account.h"
#include "velmo/api/object_data.h"
#include "velmo/api/service_accounts.h"
#include "velmo/sajwt/sajwt.h"
#include "velmo/velmo.h"

namespace qx::command {
namespace {

constexpr char kExample[] = R"(Create an integration that reports sign-in attempts and expires in one hour:

	qx events-api create SigninEvents --features signinattempts --expires-in 1h

Create an integration that reports all supported events and doesn't expire:

	qx events-api create AllEvents)";

// Derives the token's audience from the server's host: the part after the first dot is looked up
// among the known domains, so a.b.c is sought as b.c. An unknown domain or a URL that doesn't
// parse is an error.
Result<std::string> eventsAudience(std::string_view serverURL) {
  const std::string host = QX_TRY(url::Parse(serverURL)).Hostname();
  const settings::Domain* domain = settings::FindDomain(text::Cut(host, ".").After);
  if (domain == nullptr) return Fail("Invalid Environment");
  return domain->EventsAudience();
}

class eventsCreateCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "create",
                 .Short = "Set up an integration with the Events API",
                 .Long =
                     "Create an Events API integration token.\n\nTorvane CLI prints the token when successful.\n\n"
                     "Requires a business account.",
                 .Example = kExample};
    cmd.Flags.Add(
        "expires-in", expiresIn_,
        "Set how the long the events-api token is valid for in (s)econds, (m)inutes, (h)ours, (d)ays, and/or (w)eeks.");
    cmd.Flags.Add("features", features_,
                  "Set the comma-separated list of `features` the integration token can be used for. Options: "
                  "'signinattempts', 'itemusages', 'auditevents'.");
    Bind(Arg(name_, {.Name = "name"}));
  }

  Status Validate() override {
    // Zero passes, and means that claims() sets no expiry.
    if (expiresIn_.IsNegative()) return usage::Errorf("must pass a non-negative duration for --expires-in");
    return {};
  }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    const model::Account account = QX_TRY(api->Account().GetInfo({model::account_attr::kMe}));
    // Worked out before the creation, so a host with no known domain fails without leaving a
    // service account behind.
    const std::string audience = QX_TRY(eventsAudience(api->ServerURL()));
    const auto created = QX_TRY(api->ServiceAccounts().CreateWithToken(
        name_, model::service_account_type::kDataStreaming, claims(account, audience)));

    // Filed under the user UUID of the new credentials, which ties the key to this service
    // account.
    objects::DataValueDataStreamingSigningKey value;
    value.SigningKey = created.Keyset.SigningKeyPair->JWK();
    const Status stored =
        api->ObjectData().AddObjectData(objects::kObjectTypeStreaming, created.Credentials.UserUUID, value);
    // By now the service account exists, so a failed store is reported as half done, and returning
    // here keeps a token that can't be used from being printed.
    QX_TRY(ReportHalfway(deps_.IO(), "the integration was created, but has no usable token", stored),
           "failed to AddObjectData");
    return deps_.IO().Stdout().Print("Bearer {}\n", created.Token);
  }

 private:
  // With '--features' left out the claims carry all three names, and a given list replaces them:
  // `--features signinattempts` yields just that one.
  jwt::SAJWT claims(const model::Account& account, const std::string& audience) const {
    const std::vector<std::string> everyFeature = {"signinattempts", "itemusages", "auditevents"};
    jwt::SAJWT claims = jwt::NewSAJWT({sajwt::AudienceOption({audience}), sajwt::AccountUUIDOption(account.UUID),
                                       sajwt::FeaturesOption(true, features_.empty() ? everyFeature : features_)});
    // Counted from the token's own IssuedAt: 1h gives IssuedAt plus one hour. At zero, Expiry
    // stays as NewSAJWT left it.
    if (expiresIn_.Value() > 0s) claims.Expiry = claims.IssuedAt + expiresIn_.Value();
    return claims;
  }

  std::string name_;
  flag::Duration expiresIn_;
  std::vector<std::string> features_;
};

}  // namespace

void RegisterEventsCreate(cli::Command& parent, Dependencies& deps) { Add<eventsCreateCommand>(parent, deps); }

}  // namespace qx::command
