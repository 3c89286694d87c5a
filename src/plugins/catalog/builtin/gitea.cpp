/*
 * Describes the tea CLI, which is handed its login as a YAML file. One path, worked out when the
 * entry is built, serves both directions: the importer reads the logins found there, and the
 * provisioner puts a temporary file with a single login in the same place. The keys that
 * giteaConfig writes for the token, address and user are the ones the importer looks up, so the
 * two sides must change together.
 */
#include "base/os/env.h"
#include "base/os/path.h"
#include "plugins/catalog/declare.h"
#include "plugins/sdk/provisioning.h"

namespace qx::catalog {
namespace {

// When no config directory can be found, the result is ~/.config/tea/config.yml.
std::string configPath() { return path::Join(os::ConfigDir().value_or("~/.config"), "tea/config.yml"); }

Result<std::string> giteaConfig(const sdk::ProvisionInput& in) {
  using enum Node::Kind;
  // The document is a map whose "logins" list holds one map. The reference below points into that
  // tree, so what is set on it ends up in the YAML written at the end.
  Node config(kMap);
  Node& login = config.Set("logins", Node(kList)).Append(Node(kMap));
  // The credential has no field for a login name, so the host address fills both name and url.
  login.Set("name", Node(kText, in.Field(field::kHostAddress)));
  login.Set("url", Node(kText, in.Field(field::kHostAddress)));
  login.Set("token", Node(kText, in.Field(field::kToken)));
  // Marking the sole login as default lets tea pick it without a --login flag. Booleans and the
  // number are kLiteral nodes, which sets them apart from the text nodes.
  login.Set("default", Node(kLiteral, "true"));
  login.Set("ssh_host", Node(kText));
  login.Set("ssh_key", Node(kText));
  login.Set("insecure", Node(kLiteral, "false"));
  login.Set("ssh_certificate_principal", Node(kText));
  login.Set("ssh_agent", Node(kLiteral, "false"));
  login.Set("ssh_key_agent_pub", Node(kText));
  login.Set("version_check", Node(kLiteral, "false"));
  login.Set("user", Node(kText, in.Field(field::kUser)));
  login.Set("created", Node(kLiteral, "0"));
  return document::WriteYAML(config);
}

}  // namespace

schema::Plugin Gitea() {
  const std::string config = configPath();
  return {
      .Name = "gitea",
      .Platform = {"Gitea", "https://about.gitea.com"},
      .Credentials = {{
          .Name = credential::kPersonalAccessToken,
          .Fields =
              {
                  Secret(field::kToken, "Token used to authenticate to Gitea.",
                         {.Length = 40, .Classes = kLower | kDigits}),
                  Plain(field::kHostAddress, "The Gitea host to connect to, should start with https://",
                        {.Classes = kAlnum | kSymbols, .Prefix = "https://"}),
                  Plain(field::kUser, "Your Gitea username"),
              },
          .DocsURL = "https://docs.gitea.com/development/api-usage#generating-and-listing-api-tokens",
          .ManagementURL = "https://gitea.com/user/settings/applications",
          .Importer = TryProfiles(config, ParseYAML, {.In = "logins", .NamePath = "name"},
                                  {{field::kToken, "token", IfEmpty::kKeep},
                                   {field::kHostAddress, "url", IfEmpty::kKeep},
                                   {field::kUser, "user", IfEmpty::kKeep}}),
          .DefaultProvisioner = TempFile(giteaConfig, {.AtFixedPath = config}),
      }},
      .Executables = {{
          .Runs = {"tea"},
          .Name = "Gitea CLI",
          .Uses = Uses(credential::kPersonalAccessToken),
          .DocsURL = "https://gitea.com/gitea/tea/src/branch/main/README.md",
          .NeedsAuth = IfAll({NotForHelpOrVersion(), NotWithoutArgs(), NotForExactArgs({"h"})}),
      }},
  };
}

}  // namespace qx::catalog
