/*
 * Changes the name, value or concealment of an existing secret and prints the outcome. changes()
 * merges the piped JSON with the flags, the flags winning; Validate calls it to see whether there
 * is anything to do, and Run calls it again to send the same input. Reading and printing come from
 * SecretWriteCommand.
 */
#include "command/environment/shared.h"
#include "terminal/usage/usage.h"
#include "terminal/validator/validator.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"help(Edit a secret in a Torvane Environment.

Specify the secret by name, and the Environment by ID or name with
'--environment'. Give at least one of '--name', '--value' and '--concealed';
whatever you leave out stays as it is. An empty '--value' unsets the value.

Pass '-' to pipe the changes in as JSON instead:
{"name": "...", "value": "...", "concealed": true}. Flags override the JSON.

The updated secret is printed. A concealed value is withheld unless you pass
'--reveal'.)help";

constexpr char kExample[] = R"help(Rename a secret:

	qx environment secret edit API_KEY --environment Staging --name API_TOKEN

Change its value from JSON, and show it:

	cat secret.json | qx environment secret edit API_KEY - --environment Staging --reveal

Rename it, change its value and stop concealing it:

	qx environment secret edit LEVEL --environment Staging --name LOG_LEVEL --value info --concealed=false)help";

class environmentSecretEditCommand final : public SecretWriteCommand {
 public:
  using SecretWriteCommand::SecretWriteCommand;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "edit", .Short = "Edit a secret in a Torvane Environment", .Long = kHelp, .Example = kExample};
    cmd.Flags.Add("name", name_, "Rename the secret to this name.");
    RegisterShared(*this, cmd, "Edit the secret in this Torvane Environment, specified by ID or name.");
  }

  Status Validate() override {
    QX_TRY(CheckStdinArg("the changes"));
    // Tested before InspectQuery, so that a "-" in the first place gets the message about the
    // order of the arguments.
    if (secretName_ == "-") {
      return usage::Errorf(
          "You must specify the secret to edit with the <secretName> argument. Pass '-' only as the second argument to "
          "read changes from stdin.");
    }
    // The current name needs to pass InspectQuery only, not the rules for new names, so a secret
    // isn't refused here because its present name breaks them.
    if (!validator::InspectQuery(secretName_)) {
      return usage::Errorf("You must specify the secret to edit with the <secretName> argument.");
    }
    QX_TRY(CheckEnvironmentFlag(environment_.Value()));

    const auto input = changes();
    // A new name is a change in itself, so its check settles the result whatever the other two
    // fields hold.
    if (input.Name) return checkNewName(*input.Name);
    // What counts is that a field is set, not what it holds: `--concealed=false` alone passes.
    if (input.Value || input.Concealed) return {};
    return usage::Errorf("Nothing to change. Use the '--name', '--value' or '--concealed' flag.");
  }

  Status Run() override {
    const auto environments = QX_TRY(OpenEnvironments(deps_));
    // secretName_ finds the secret under its old name; changes().Name carries the new one.
    return Print(environments, QX_TRY(environments.EditSecret(environment_.Value(), secretName_, changes())));
  }

 private:
  static Status checkNewName(std::string_view name) {
    // JSON can give {"name": ""}, and SecretNameError has no words of its own for an empty name.
    if (name.empty()) return usage::Errorf("A secret's name can't be empty.");
    const Status valid = validator::EnvironmentSecretNameValidator(name);
    return valid ? valid : SecretNameError(valid.error());
  }

  // Reads members and alters none, so the calls from Validate and Run agree. With {"name": "A",
  // "value": "x"} piped and `--name B`, it gives the name B and the value x.
  sdk::EditEnvironmentSecretInput changes() const {
    sdk::EditEnvironmentSecretInput input = Details();
    if (name_.IsSet()) input.Name = name_.Value();
    return input;
  }

  flag::NonEmptyString name_;
};

}  // namespace

void RegisterEnvironmentSecretEdit(cli::Command& parent, Dependencies& deps) {
  Add<environmentSecretEditCommand>(parent, deps);
}

}  // namespace qx::command
