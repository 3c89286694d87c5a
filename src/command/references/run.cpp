#include "command/references/commands.h"
#include "command/references/delivery.h"
#include "command/references/inject_file.h"
#include "core/env/env.h"
#include "core/errors/errors.h"
#include "core/settings/settings.h"
#include "peers/sdk/environments.h"
#include "peers/sdk/session.h"
#include "secrets/client/client.h"
#include "secrets/refsyntax/dotenv/dotenv.h"
#include "secrets/subprocess/subprocess.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"help(Run a command with secrets in its environment. They exist only for as long as
that process does.

Every variable whose value is a secret reference gets the secret in its place.
Variables come from these sources, each of which wins over those below it:

  1. Torvane Environments ('--environment'); among them, the last one wins.
  2. Environment files ('--env-file'); among them, the last one wins.
  3. The environment of your shell.

To find an Environment's ID, run 'qx environment list', or open the Environment
in the Developer section of the Torvane desktop app.

Secrets in the command's stdout and stderr are concealed, unless you give
'--no-masking'. Masking is best effort: a secret that is encoded, changed, or
split across writes or streams can still appear.

Your shell expands variables before 'qx run' starts, so a command line that uses
a variable set to a reference has to run in a subshell; see the last example.

To limit what a terminal session can reach, sign in with a service account that
has access only to the vaults and Environments it needs. Learn more about
service accounts and how to create one:
{0}/service-accounts/
{0}/service-accounts/get-started/)help";

constexpr char kExample[] = R"help(Print a secret that is exported as a reference:

	export DB_PASSWORD="qx://app-prod/db/password"
	qx run --no-masking -- printenv DB_PASSWORD

Take the references from an environment file:

	echo "DB_PASSWORD=qx://app-dev/db/password" > .env
	qx run --env-file=.env -- ./server

Load an Environment; a concealed secret prints as <concealed by Torvane>:

	qx run --environment q4zr7vbm2kxh5nwd3tcy6fjp2e -- printenv API_KEY

Switch between sets of secrets with a variable inside the references:

	echo 'DB_PASSWORD=qx://app-$APP_ENV/db/password' > .env
	APP_ENV=prod qx run --env-file=.env -- ./server

Hand over a secret as a file that never touches the disk:

	qx run --inject-file source=qx://app-prod/tls/key.pem,destination=key.pem -- ./server

Use a variable on the command line, through a subshell:

	DB_USER="qx://app-prod/db/username" qx run --no-masking -- sh -c 'echo "$DB_USER"')help";

class runCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "run -- <command>",
                 .Short = "Pass secrets as environment variables to a process",
                 .Long = WithReferenceDocumentation(fmt::format(kHelp, settings::kDocumentationURL)),
                 .Example = kExample};
    cmd.Flags.Add("no-masking", noMasking_, "Disable masking of secrets on stdout and stderr.");
    cmd.Flags.AddArray("env-file", dotenvFiles_,
                       "Enable Dotenv integration with specific Dotenv files to parse. For example: --env-file=.env.");
    cmd.Flags.AddArray(
        "inject-file", injectFiles_,
        "Provide a file through a named pipe. Give comma-separated key=value pairs: the source (a template "
        "file or a secret reference), the destination, and the file-mode, which defaults to 0600.");
    cmd.Flags.Add("environment", environments_,
                  "Load secrets from one or more Torvane Environments by ID. If the same secret exists in multiple "
                  "Environments, the last one takes precedence.");
    Bind(Arg(command_, {.Name = "command"}));
  }

  Status Run() override {
    environ::Env env = QX_TRY(parseEnvironment());
    const std::unique_ptr<client::Client> client = deps_.NewClient();
    const std::vector<std::string> masked = QX_TRY(loadEnvironments(*client, env));
    refsyntax::SourcedEnvironment sourced = QX_TRY(refsyntax::SourceEnvironment(*client, env));
    sourced.Secrets.insert(sourced.Secrets.end(), masked.begin(), masked.end());

    subprocess::Child child{.Args = command_, .Env = std::move(sourced.Entries)};
    if (!noMasking_) child.ValuesToConceal = std::move(sourced.Secrets);
    for (const std::string& value : injectFiles_) {
      Result<credential_file::File> file = ParseInjectFile(value, *client);
      if (!file) return errors::Wrap(file.error(), "invalid --inject-file flag");
      child.InjectFiles.push_back(*std::move(file));
    }
    return subprocess::Run(deps_.IO(), child);
  }

 private:
  Result<environ::Env> parseEnvironment() const {
    std::vector<std::string> contents;
    for (const std::string& path : dotenvFiles_) contents.push_back(QX_TRY(os::ReadFile(path, dotenv::kMaxFileSize)));
    return environ::FromEnvFiles(environ::OS(), contents);
  }

  Result<sdk::Client> createSDKClient(const client::Client& client) const {
    if (client.IsConnectClient()) return Fail("the --environment flag is not supported with Zivizer");
    const sdk::ClientMaker makeClient = sdk::PrepareClient();
    const auto api = deps_.InitLazySession();
    if (!api) return errors::Wrap(api.error(), "failed to initialize session for environment retrieval");
    return errors::OrWrap(makeClient(*api), errors::ErrorType::kServer, "failed to initialize environment retrieval");
  }

  // Lays the Environments' variables over the others, and gives the values that are to be masked.
  Result<std::vector<std::string>> loadEnvironments(const client::Client& client, environ::Env& env) const {
    std::vector<std::string> masked;
    if (environments_.empty()) return masked;
    const sdk::EnvironmentsAPI source = QX_TRY(createSDKClient(client)).Environments();
    for (const std::string& id : environments_) {
      const auto variables = source.GetVariables(id);
      if (!variables) return errors::Wrap(variables.error(), "failed to retrieve environment secrets");
      for (const sdk::EnvironmentVariable& variable : *variables) {
        env.Set(variable.Name, variable.Value);
        if (variable.Masked) masked.push_back(variable.Value);
      }
    }
    return masked;
  }

  std::vector<std::string> command_;
  std::vector<std::string> environments_;
  std::vector<std::string> dotenvFiles_;
  std::vector<std::string> injectFiles_;
  bool noMasking_ = env::OptionalBool("QX_RUN_NO_MASKING").value_or(false);
};

}  // namespace

void RegisterRun(cli::Command& parent, Dependencies& deps) { Add<runCommand>(parent, deps); }

}  // namespace qx::command
