#include "plugins/catalog/declare.h"
#include "plugins/sdk/importer/file.h"
#include "plugins/sdk/provisioning.h"

namespace qx::catalog {
namespace {

// The index takes a token as the password of one fixed user.
sdk::ProvisionerPtr tokenLogin(const char* userVariable, const char* passwordVariable) {
  return Custom(
      fmt::format("Provision PyPI API token via {} and {} environment variables", userVariable, passwordVariable),
      [=](const sdk::ProvisionInput& in, sdk::ProvisionOutput& out) {
        out.AddEnvVar(userVariable, "__token__");
        out.AddEnvVar(passwordVariable, in.Field(field::kToken));
        return Status();
      });
}

Status parsePyPIRC(const FileContents& contents, const sdk::ImportInput&, sdk::ImportAttempt& attempt) {
  const Node config = QX_TRY(contents.ToINI());
  std::string token = QX_TRY(config.Text("pypi/password"));
  if (token.empty()) token = QX_TRY(config.Text("server-login/password"));
  if (!token.empty()) attempt.AddCandidate({.Fields = {{field::kToken, token}}});
  return {};
}

}  // namespace

schema::Plugin PyPI() {
  const sdk::ProvisionerPtr twine = tokenLogin("TWINE_USERNAME", "TWINE_PASSWORD");
  return {
      .Name = "pypi",
      .Platform = {"PyPI", "https://pypi.org"},
      .Credentials = {{
          .Name = credential::kAPIToken,
          .Fields = {Secret(field::kToken, "API token used to authenticate to PyPI.",
                            {.Classes = kAlnum, .Specific = "-_", .Prefix = "pypi-"})},
          .DocsURL = "https://pypi.org/help/#apitoken",
          .ManagementURL = "https://pypi.org/manage/account/#api-tokens",
          .Importer = TryAll({
              TryAllEnvVars(field::kToken, {"TWINE_PASSWORD", "FLIT_PASSWORD", "HATCH_INDEX_AUTH"}),
              TryFile("~/.pypirc", parsePyPIRC),
          }),
          .DefaultProvisioner = twine,
      }},
      .Executables =
          {
              {
                  .Runs = {"twine"},
                  .Name = "Twine",
                  .Uses = Uses(credential::kAPIToken, twine),
                  .DocsURL = "https://twine.readthedocs.io",
                  .NeedsAuth = IfAll({NotForHelpOrVersion(), ForCommand({"upload"})}),
              },
              {
                  .Runs = {"flit"},
                  .Name = "Flit",
                  .Uses = Uses(credential::kAPIToken, tokenLogin("FLIT_USERNAME", "FLIT_PASSWORD")),
                  .DocsURL = "https://flit.pypa.io",
                  .NeedsAuth = IfAll({NotForHelpOrVersion(), ForCommand({"publish"})}),
              },
              {
                  .Runs = {"hatch"},
                  .Name = "Hatch",
                  .Uses = Uses(credential::kAPIToken, tokenLogin("HATCH_INDEX_USER", "HATCH_INDEX_AUTH")),
                  .DocsURL = "https://hatch.pypa.io",
                  .NeedsAuth = IfAll({NotForHelpOrVersion(), ForCommand({"publish"})}),
              },
          },
  };
}

}  // namespace qx::catalog
