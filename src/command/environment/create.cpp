/*
 * Creates an Environment from a name given as an argument or as piped JSON, then prints the new
 * Environment. Validate sorts bad names into separate usage errors, so Run opens the connection
 * only for a name that passed.
 */
#include "command/environment/shared.h"
#include "terminal/usage/usage.h"
#include "terminal/validator/validator.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"help(Create a Torvane Environment, and print its name, ID, content version and times.

The name can't start or end with spaces. Several Environments can share a name;
they're then addressed by ID. Pass '-' to read {"name": "..."} as JSON from
standard input.)help";

constexpr char kExample[] = R"help(Create an Environment:

	qx environment create Staging

Create one and print it as JSON:

	qx environment create Staging --format=json)help";

class environmentCreateCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "create", .Short = "Create a Torvane Environment", .Long = kHelp, .Example = kExample};
    RegisterFormatFlag(cmd.Flags, format_);
    Bind(Arg(name_, {.Use = "{ <environmentName> | - }"}));
    HandlePipedInput(*this);
  }

  // Piped {"name": "Staging"} fills the same field as the argument, so both go through the same
  // checks.
  static void Describe(auto& self, auto& field) { field("name", self.name_); }

  Status Validate() override {
    // A hyphen still here means that no piped name replaced it. Without this check it could become
    // the name of a new Environment.
    if (name_ == "-") {
      // The doubled braces are format escapes and print as single ones: {"name": "..."}.
      return usage::Errorf(
          "You must specify the Environment's name with the <environmentName> argument or as piped JSON "
          R"({{"name": "..."}}.)");
    }
    const Status valid = validator::EnvironmentNameValidator(name_);
    if (valid) return {};
    // Spaces at either end get a message of their own; the other failures fall through to the one
    // about a missing name.
    if (valid.error().Is(validator::ErrUntrimmed)) return UntrimmedNameError();
    return usage::Errorf(
        "You must specify the Environment's name with the <environmentName> argument or as piped input.");
  }

  Status Run() override {
    const auto environments = QX_TRY(OpenEnvironments(deps_));
    const sdk::Environment environment = QX_TRY(environments.Create(name_));
    return deps_.Printer(format_.Value()).Print(output::EnvironmentFromSDK(environment));
  }

 private:
  std::string name_;
  flag::StringChoice format_ = NewFormatFlag({qxio::kFormatCSV});
};

}  // namespace

void RegisterEnvironmentCreate(cli::Command& parent, Dependencies& deps) {
  Add<environmentCreateCommand>(parent, deps);
}

}  // namespace qx::command
