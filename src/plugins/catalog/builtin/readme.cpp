#include "plugins/catalog/declare.h"
#include "plugins/sdk/importer/file.h"

namespace qx::catalog {
namespace {

Status parseConfig(const FileContents& contents, const sdk::ImportInput&, sdk::ImportAttempt& attempt) {
  const Node config = QX_TRY(contents.ToJSON());
  const std::string key = QX_TRY(config.Text("apiKey"));
  const std::string email = QX_TRY(config.Text("email"));
  const std::string project = QX_TRY(config.Text("project"));
  if (key.empty()) return {};
  attempt.AddCandidate({
      .Fields = {{field::kUsername, email},
                 {field::kAPIKey, key},
                 {field::kWebsite, "https://dash.readme.com/go/" + project}},
      .NameHint = project,
  });
  return {};
}

}  // namespace

schema::Plugin ReadMe() {
  const sdk::EnvTable env = {
      {"RDME_API_KEY", field::kAPIKey}, {"RDME_EMAIL", field::kUsername}, {"RDME_PROJECT", field::kWebsite}};
  return {
      .Name = "readme",
      .Platform = {"ReadMe", "https://readme.com"},
      .Credentials = {{
          .Name = credential::kAPIKey,
          .Fields =
              {
                  Optional(field::kUsername, "ReadMe user to log in as."),
                  Secret(field::kAPIKey, "API Key used to authenticate to ReadMe.",
                         {.Classes = kLower | kDigits, .Prefix = "rdme_"}),
                  Optional(field::kWebsite, "The ReadMe project URL."),
              },
          .DocsURL = "https://docs.readme.com/main/reference/authentication",
          .Importer = TryAll({
              TryEnvVarPair(env),
              TryFile("~/.config/configstore/rdme-production.json", parseConfig),
          }),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"rdme"},
          .Name = "ReadMe CLI",
          .Uses = Uses(credential::kAPIKey),
          .DocsURL = "https://docs.readme.com/main/docs/rdme",
          .NeedsAuth = IfAll({
              NotForHelpOrVersion(),
              NotWhenContainsArgs({"--key"}),
              ForAnyCommand({"openapi", "docs", "docs:prune", "guides", "guides:prune", "changelogs", "custompages",
                             "versions", "versions:create", "versions:delete", "versions:update", "categories",
                             "categories:create"}),
          }),
      }},
  };
}

}  // namespace qx::catalog
