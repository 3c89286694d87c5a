/*
 * Fetches one secret by name from an Environment and prints it. The name comes from the argument
 * or from piped JSON, while the Environment must come from its flag. '--reveal' steers both halves
 * of Run, the request for the secret and the printing of it, so the two must get the same setting.
 */
#include "command/environment/shared.h"
#include "command/names.h"
#include "terminal/usage/usage.h"
#include "terminal/validator/validator.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"help(Get a secret from a Torvane Environment.

Specify the secret by name, and the Environment by ID or name with
'--environment'. Pass '-' to read {"name": "..."} as JSON from standard input.
A concealed value is withheld unless you pass '--reveal'.)help";

constexpr char kExample[] = R"help(Get a secret, with the Environment by ID:

	qx environment secret get API_KEY --environment q4zr7vbm2kxh5nwd3tcy6fjp2e

With the Environment by name:

	qx environment secret get API_KEY --environment Staging

Show a concealed value:

	qx environment secret get API_KEY --environment Staging --reveal

Print it in dotenv form:

	qx environment secret get API_KEY --environment Staging --reveal --format=dotenv

Take the name from JSON:

	echo '{"name": "API_KEY"}' | qx environment secret get - --environment Staging)help";

class environmentSecretGetCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "get", .Short = "Get a secret from a Torvane Environment", .Long = kHelp, .Example = kExample};
    cmd.Flags.Add("environment", environment_, "Get the secret from this Torvane Environment, specified by ID or name.",
                  {.Names = names::kEnvironment});
    cmd.Flags.Add("reveal", reveal_, "Show the secret's value in the output, even when concealed.");
    RegisterFormatFlag(cmd.Flags, format_);
    Bind(Arg(name_, {.Use = "{ <secretName> | - }"}));
    HandlePipedInput(*this);
  }

  // The piped key is "name", as stdin names the secret here; in the commands that take an
  // Environment as their argument it is "id".
  static void Describe(auto& self, auto& field) { field("name", self.name_); }

  Status Validate() override {
    // A "-" still in name_ stands for stdin and isn't a secret's name, so it ends in the error
    // below instead of being looked up.
    if (name_ != "-" && validator::InspectQuery(name_)) return CheckEnvironmentFlag(environment_.Value());
    // Doubled braces are how a format string spells literal ones: the user sees {"name": "..."}.
    return usage::Errorf(
        R"(You must specify the secret with the <secretName> argument or as piped JSON {{"name": "..."}}.)");
  }

  Status Run() override {
    const auto environments = QX_TRY(OpenEnvironments(deps_));
    const sdk::EnvironmentSecret secret = QX_TRY(environments.GetSecret(environment_.Value(), name_, reveal_));
    // Without '--reveal' the record passes through ConcealValue before the printer gets it,
    // whatever the SDK returned.
    return deps_.Printer(format_.Value()).Print(SecretToPrint(secret, reveal_));
  }

 private:
  std::string name_;
  flag::NonEmptyString environment_;
  bool reveal_ = false;
  flag::StringChoice format_ = NewFormatFlag({qxio::kFormatCSV, qxio::kFormatDotenv});
};

}  // namespace

void RegisterEnvironmentSecretGet(cli::Command& parent, Dependencies& deps) {
  Add<environmentSecretGetCommand>(parent, deps);
}

}  // namespace qx::command
