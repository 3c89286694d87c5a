/*
 * Describes CrateDB credentials and hands them to the `crash` shell by two routes. The password
 * goes into an environment variable, and the user and host go on the command line. The
 * credential's default provisioner does nothing, so the executable names provisionArgs itself.
 */
#include "plugins/catalog/declare.h"
#include "plugins/sdk/provisioning.h"

namespace qx::catalog {
namespace {

constexpr char kDescription[] = "Provision CrateDB username, host as command-line arguments && Password as Env .";

// The password travels in CRATEPW to stay out of the argument list, which other processes can
// often read. It is set independently of the other two fields.
Status provisionArgs(const sdk::ProvisionInput& in, sdk::ProvisionOutput& out) {
  if (const std::string* password = in.FindField(field::kPassword)) out.AddEnvVar("CRATEPW", *password);
  const std::string* user = in.FindField(field::kUsername);
  const std::string* host = in.FindField(field::kHost);
  // User and host are added as a pair or not at all: `admin` and `db:4200` give `--username admin
  // --hosts db:4200`, but with the host absent neither flag appears.
  if (user != nullptr && host != nullptr) out.PrependArgs({"--username", *user, "--hosts", *host});
  // Absent fields are not an error here; success is returned even if nothing was added.
  return {};
}

}  // namespace

schema::Plugin CrateDB() {
  return {
      .Name = "cratedb",
      .Platform = {"CrateDB", "https://cratedb.com"},
      .Credentials = {{
          .Name = credential::kDatabaseCredentials,
          .Fields =
              {
                  Plain(field::kHost, "CrateDB host to connect to."),
                  Plain(field::kUsername, "CrateDB user to authenticate as."),
                  Secret(field::kPassword, "Password used to authenticate to CrateDB."),
              },
          .DocsURL = "https://cratedb.com/docs/crate/crash/en/latest/run.html#environment-variables",
          .ManagementURL = "https://console.cratedb.cloud/account/settings",
          .Importer = TryAllEnvVars(field::kPassword, {"CRATEPW"}),
          .DefaultProvisioner = provision::NoOp(),
      }},
      .Executables = {{
          .Runs = {"crash"},
          .Name = "CrateDB Shell",
          .Uses = Uses(credential::kDatabaseCredentials, Custom(kDescription, provisionArgs)),
          .DocsURL = "https://cratedb.com/docs/crate/crash/en/latest/",
          .NeedsAuth = NotForHelpOrVersion(),
      }},
  };
}

}  // namespace qx::catalog
