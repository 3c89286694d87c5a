/*
 * Describes the Lacework CLI, whose account, key ID and secret are imported from three environment
 * variables or from the profiles in ~/.lacework.toml. The table of variables also serves
 * provisioning, so a run needs no config file. parseProfiles turns top-level entries of the TOML
 * file into candidates.
 */
#include "plugins/catalog/declare.h"
#include "plugins/sdk/importer/file.h"

namespace qx::catalog {
namespace {

Status parseProfiles(const FileContents& contents, const sdk::ImportInput&, sdk::ImportAttempt& attempt) {
  const Node config = QX_TRY(contents.ToTOML());
  for (const Node& profile : config.Children()) {
    // The three results are tested by hand instead of going through QX_TRY, so an entry that can't
    // supply them is skipped and the later ones are still read.
    const auto account = profile.Text("account");
    const auto key = profile.Text("api_key");
    const auto secret = profile.Text("api_secret");
    if (!account || !key || !secret) continue;  // a setting, not a profile
    // The values are dereferenced here, which is valid because the check above has ruled out a
    // failed one. A profile called "prod" passes its name on as the hint, while "default" says
    // nothing useful and gives an empty one.
    attempt.AddCandidate({
        .Fields = {{field::kAccount, *account}, {field::kAPIKeyID, *key}, {field::kAPISecret, *secret}},
        .NameHint = profile.Key() == "default" ? "" : profile.Key(),
    });
  }
  return {};
}

}  // namespace

schema::Plugin Lacework() {
  // The three parts belong to one credential: the key ID and secret are valid for the account they
  // were made in.
  const sdk::EnvTable env = {
      {"LW_ACCOUNT", field::kAccount}, {"LW_API_KEY", field::kAPIKeyID}, {"LW_API_SECRET", field::kAPISecret}};
  return {
      .Name = "lacework",
      .Platform = {"Lacework", "https://www.lacework.com"},
      .Credentials = {{
          .Name = credential::kAPIKey,
          .Fields =
              {
                  Plain(field::kAccount, "The subdomain used to access your Lacework account.",
                        {.Classes = kLower, .Specific = "."}),
                  Plain(field::kAPIKeyID, "The API key used to authenticate to Lacework.",
                        {.Classes = kUpper | kDigits, .Specific = "-"}),
                  Secret(field::kAPISecret, "The API secret used to authenticate to Lacework.",
                         {.Length = 33, .Classes = kLower | kDigits, .Prefix = "_"}),
              },
          .DocsURL = "https://docs.lacework.net/console/api-access-keys",
          .ManagementURL = "https://login.lacework.net/ui/investigation/settings/apikeys",
          .Importer = TryAll({TryEnvVarPair(env), TryFile("~/.lacework.toml", parseProfiles)}),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"lacework"},
          .Name = "Lacework CLI",
          .Uses = Uses(credential::kAPIKey),
          .DocsURL = "https://docs.lacework.net/cli",
          .NeedsAuth = NotForHelpOrVersion(),
      }},
  };
}

}  // namespace qx::catalog
