/*
 * Creates a named secret in an Environment and prints it. Much of the work sits in
 * SecretWriteCommand: RegisterShared binds the inputs, ReadJSON keeps what was piped, Details lays
 * the flags over it and Print shows the result. What is added here is the check of the name and
 * the call that creates the secret.
 */
#include "command/environment/shared.h"
#include "terminal/usage/usage.h"
#include "terminal/validator/validator.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"help(Create a secret in a Torvane Environment.

The name starts with a letter or underscore, and holds only letters, digits and
underscores. Specify the Environment by ID or name with '--environment', and the
value with '--value'. Secrets are concealed unless you pass '--concealed=false'.

Other processes can see a command's arguments. To keep the value out of them,
pass '-' and pipe the details in as JSON: {"value": "...", "concealed": true}.
Flags override the JSON, and the argument always sets the name.

The new secret's name, value and concealment are printed. A concealed value is
withheld unless you pass '--reveal'.)help";

constexpr char kExample[] = R"help(Create a concealed secret:

	qx environment secret create API_KEY --environment Staging --value s3cret

Create a plain one:

	qx environment secret create LOG_LEVEL --environment Staging --value debug --concealed=false

Create one from JSON, and show its value:

	cat secret.json | qx environment secret create API_KEY - --environment Staging --reveal

Print the result in dotenv form:

	qx environment secret create PORT --environment Staging --value 8080 --reveal --format=dotenv)help";

class environmentSecretCreateCommand final : public SecretWriteCommand {
 public:
  using SecretWriteCommand::SecretWriteCommand;

  void Register(cli::Command& cmd) override {
    cmd.About = {
        .Use = "create", .Short = "Create a secret in a Torvane Environment", .Long = kHelp, .Example = kExample};
    RegisterShared(*this, cmd, "Create the secret in this Torvane Environment, specified by ID or name.");
  }

  // Takes the optional second argument first, then the secret's name, then the Environment, and
  // reports the first failure alone.
  Status Validate() override {
    QX_TRY(CheckStdinArg("the secret's details"));
    if (secretName_.empty()) {
      return usage::Errorf("You must specify the secret to create with the <secretName> argument.");
    }
    // In `create - --environment Staging` the "-" lands in the name's place. It is caught here so
    // that the message explains the order of the arguments, not the characters a name may hold.
    if (secretName_ == "-") {
      return usage::Errorf(
          "You must specify the secret to create with the <secretName> argument. Pass '-' only as the second argument "
          "to read the secret's details from stdin.");
    }
    const Status valid = validator::EnvironmentSecretNameValidator(secretName_);
    return valid ? CheckEnvironmentFlag(environment_.Value()) : SecretNameError(valid.error());
  }

  Status Run() override {
    const auto environments = QX_TRY(OpenEnvironments(deps_));
    const auto details = Details();
    // Details().Name isn't used: {"name": "B", "value": "x"} piped to `create A -` creates A with
    // the value x.
    const sdk::CreateEnvironmentSecretInput input{secretName_, details.Value, details.Concealed};
    // Print takes the API as well, because revealing a concealed value needs a second call.
    return Print(environments, QX_TRY(environments.CreateSecret(environment_.Value(), input)));
  }
};

}  // namespace

void RegisterEnvironmentSecretCreate(cli::Command& parent, Dependencies& deps) {
  Add<environmentSecretCreateCommand>(parent, deps);
}

}  // namespace qx::command
