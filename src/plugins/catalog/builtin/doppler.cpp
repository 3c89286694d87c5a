/*
 * Describes Doppler's account token and imports it from the environment or the CLI's YAML file.
 * That file can hold several scopes with their own tokens, so parseScopes may offer more than one
 * candidate. The CLI receives the chosen token through a variable.
 */
#include "plugins/catalog/declare.h"
#include "plugins/sdk/importer/file.h"

namespace qx::catalog {
namespace {

Status parseScopes(const FileContents& contents, const sdk::ImportInput&, sdk::ImportAttempt& attempt) {
  const Node config = QX_TRY(contents.ToYAML());
  // Members are the entries under `scoped`, one for each scope.
  for (const Node& scope : QX_TRY(config.Members("scoped"))) {
    const std::string token = QX_TRY(scope.Text("token"));
    // Personal and CLI tokens pass; one starting `dp.st.` is skipped and the loop goes on. The
    // schema's prefix `dp.` is wider, so accepting another kind at import means changing this
    // test.
    if (!token.starts_with("dp.pt.") && !token.starts_with("dp.ct.")) continue;
    // The project name is read after the filter, so a skipped scope's project is not looked up. It
    // serves as a name hint that tells the candidates apart.
    attempt.AddCandidate({{{field::kToken, token}}, SanitizeNameHint(QX_TRY(scope.Text("enclave.project")))});
  }
  return {};
}

}  // namespace

schema::Plugin Doppler() {
  const sdk::EnvTable env = {{"DOPPLER_TOKEN", field::kToken}};
  return {
      .Name = "doppler",
      .Platform = {"Doppler", "https://www.doppler.com"},
      .Credentials = {{
          .Name = credential::kPersonalAccessToken,
          .Fields = {Secret(
              field::kToken,
              "Personal or CLI token used to authenticate to Doppler. Personal tokens (`dp.pt.`) are made in the "
              "dashboard and CLI tokens (`dp.ct.`) by `doppler login`; both grant access to your account.",
              {.Classes = kAlnum, .Specific = ".", .Prefix = "dp."})},
          .DocsURL = "https://docs.doppler.com/docs/cli",
          .ManagementURL = "https://dashboard.doppler.com",
          .Importer = TryAll({TryEnvVarPair(env), TryFile("~/.doppler/.doppler.yaml", parseScopes)}),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"doppler"},
          .Name = "Doppler CLI",
          .Uses = Uses(credential::kPersonalAccessToken),
          .DocsURL = "https://docs.doppler.com/docs/cli",
          .NeedsAuth = IfAll({
              NotForHelpOrVersion(),
              NotWithoutArgs(),
              NotWhenContainsAny({"__complete", "--token"}),
          }),
      }},
  };
}

}  // namespace qx::catalog
