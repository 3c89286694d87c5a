
#include "base/list/list.h"
#include "plugins/catalog/declare.h"
#include "plugins/sdk/provisioning.h"

namespace qx::catalog {
namespace {

constexpr char kDescription[] =
    "Provision redis secrets as command-line arguments and the password as an environment variable.";

// Supplies only what the user has not given.
Status provisionArgs(const sdk::ProvisionInput& in, sdk::ProvisionOutput& out) {
  const auto given = [&](std::string_view option) { return list::Contains(out.CommandLine, option); };

  const std::string* password = in.FindField(field::kPassword);
  if (password != nullptr && !given("-a") && !given("--pass")) out.AddEnvVar("REDISCLI_AUTH", *password);

  std::vector<std::string> words;
  const auto supply = [&](const char* option, std::string_view name) {
    const std::string* value = in.FindField(name);
    if (value != nullptr && !given(option)) words.insert(words.end(), {option, *value});
  };
  supply("-h", field::kHost);
  supply("-p", field::kPort);
  supply("--user", field::kUsername);
  out.PrependArgs(words);
  return {};
}

}  // namespace

schema::Plugin Redis() {
  const sdk::EnvTable env = {{"REDISCLI_AUTH", field::kPassword}};
  return {
      .Name = "redis",
      .Platform = {"Redis", "https://redis.io"},
      .Credentials = {{
          .Name = credential::kUserCredentials,
          .Fields =
              {
                  Secret(field::kPassword, "Password used to authenticate to Redis server.", {.Classes = kAlnum}),
                  Optional(field::kUsername, "Username used to authenticate to Redis server.", {.Classes = kAlnum}),
                  Optional(field::kHost, "Host address for the Redis server.",
                           {.Classes = kLower | kDigits | kSymbols}),
                  Optional(field::kPort, "Port for the Redis server.", {.Classes = kDigits}),
              },
          .DocsURL = "https://redis.io/docs/latest/develop/tools/cli/#host-port-password-and-database",
          .Importer = TryEnvVarPair(env),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"redis-cli"},
          .Name = "Redis CLI",
          .Uses = Uses(credential::kUserCredentials, Custom(kDescription, provisionArgs)),
          .DocsURL = "https://redis.io/docs/latest/develop/tools/cli/",
          .NeedsAuth = IfAll({NotWhenContainsArgs({"--help"}), NotForVersion()}),
      }},
  };
}

}  // namespace qx::catalog
