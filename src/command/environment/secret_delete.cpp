/*
 * Deletes one secret, picked by its name within an Environment, and prints nothing itself.
 * Validate makes sure that both strings are usable before Run sends them, and Run asks for no
 * confirmation.
 */
#include "command/environment/shared.h"
#include "command/names.h"
#include "terminal/usage/usage.h"
#include "terminal/validator/validator.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"help(Delete a secret from a Torvane Environment. Nothing is printed on success.

Secrets have no ID, so the secret is matched by its exact name. If two share a
name, first rename one in the Torvane app. Specify the Environment by ID or name
with '--environment'.)help";

constexpr char kExample[] = R"help(Delete a secret, with the Environment by ID:

	qx environment secret delete API_KEY --environment q4zr7vbm2kxh5nwd3tcy6fjp2e

With the Environment by name:

	qx environment secret delete API_KEY --environment Staging)help";

class environmentSecretDeleteCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "delete",
                 .Aliases = {"remove", "rm"},
                 .Short = "Delete a secret from a Torvane Environment",
                 .Long = kHelp,
                 .Example = kExample};
    cmd.Flags.Add("environment", environment_,
                  "Delete the secret from this Torvane Environment, specified by ID or name.",
                  {.Names = names::kEnvironment});
    Bind(Arg(name_, {.Name = "secretName"}));
  }

  // The name is checked before the Environment. There is no piped form here, so the name must come
  // as the argument.
  Status Validate() override {
    // environment_ is a plain string that stays empty when the flag is left out;
    // CheckEnvironmentFlag turns that into a usage error.
    if (validator::InspectQuery(name_)) return CheckEnvironmentFlag(environment_);
    return usage::Errorf("You must specify the secret to delete with the <secretName> argument.");
  }

  // Both members are strings, so the compiler wouldn't notice a swap: the Environment goes first,
  // then the secret's name. The Status of the call is the command's result.
  Status Run() override { return QX_TRY(OpenEnvironments(deps_)).DeleteSecret(environment_, name_); }

 private:
  std::string name_;
  std::string environment_;
};

}  // namespace

void RegisterEnvironmentSecretDelete(cli::Command& parent, Dependencies& deps) {
  Add<environmentSecretDeleteCommand>(parent, deps);
}

}  // namespace qx::command
