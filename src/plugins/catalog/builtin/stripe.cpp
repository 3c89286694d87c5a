#include "plugins/catalog/declare.h"
#include "plugins/sdk/importer/file.h"

namespace qx::catalog {
namespace {

constexpr char kKeyPrefix[] = "sk_";

Status parseProfiles(const FileContents& contents, const sdk::ImportInput&, sdk::ImportAttempt& attempt) {
  const Node config = QX_TRY(contents.ToTOML());
  for (const Node& profile : config.Children()) {
    const auto live = profile.Text("live_mode_api_key");
    const auto test = profile.Text("test_mode_api_key");
    if (!live || !test) continue;  // a setting, not a profile

    const std::string hint = SanitizeNameHint(profile.Key());
    if (live->starts_with(kKeyPrefix)) attempt.AddCandidate({{{field::kKey, *live}, {field::kMode, "live"}}, hint});
    if (test->starts_with(kKeyPrefix)) {
      attempt.AddCandidate({{{field::kKey, *test}, {field::kMode, "test"}}, hint.empty() ? "test" : hint + " - test"});
    }
  }
  return {};
}

}  // namespace

schema::Plugin Stripe() {
  const sdk::EnvTable env = {{"STRIPE_API_KEY", field::kKey}};
  return {
      .Name = "stripe",
      .Platform = {"Stripe", "https://stripe.com"},
      .Credentials = {{
          .Name = credential::kSecretKey,
          .Fields =
              {
                  Secret(field::kKey, "Key used to authenticate to Stripe.",
                         {.Length = 107, .Classes = kAlnum, .Prefix = kKeyPrefix}),
                  Optional(field::kMode, "Whether the key can be used for live or test mode."),
              },
          .DocsURL = "https://docs.stripe.com/keys",
          .ManagementURL = "https://dashboard.stripe.com/apikeys",
          .Importer = TryAll({
              TryEnvVarPair(env),
              TryAllEnvVars(field::kKey, {"STRIPE_SECRET_KEY"}),
              TryFile("~/.config/stripe/config.toml", parseProfiles),
          }),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"stripe"},
          .Name = "Stripe CLI",
          .Uses = Uses(credential::kSecretKey),
          .DocsURL = "https://docs.stripe.com/stripe-cli",
          .NeedsAuth = NotForHelpOrVersion(),
      }},
  };
}

}  // namespace qx::catalog
