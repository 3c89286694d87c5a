/*
 * Prints the secrets of one Environment as NAME=value lines, for a command that is deprecated in
 * favour of `secret list`. It has no flags of its own, reads no piped input and writes the values
 * without concealing them.
 */
#include "command/deprecation.h"
#include "command/environment/shared.h"
#include "terminal/usage/usage.h"
#include "terminal/validator/validator.h"

namespace qx::command {
namespace {

constexpr char kHelp[] =
    R"help(This subcommand is deprecated. Use 'qx environment secret list --format=dotenv --reveal' instead.

Print every secret of an Environment as NAME=value. Specify the Environment by
its ID, which the Torvane desktop app shows in its Developer section.)help";

constexpr char kExample[] = R"help(Read the secrets of an Environment:

	qx environment read <environmentID>)help";

class environmentReadCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "read", .Short = "Read secrets from a Torvane Environment", .Long = kHelp, .Example = kExample};
    Bind(Arg(id_, {.Name = "environmentID"}));
  }

  // Calls InspectQuery itself and not CheckEnvironmentArg, which would let an empty argument
  // through whenever stdin is piped.
  Status Validate() override {
    if (validator::InspectQuery(id_)) return {};
    return usage::Errorf("You must specify the environment with the <environmentID> argument.");
  }

  Status Run() override {
    const auto environments = QX_TRY(OpenEnvironments(deps_));
    std::string lines;
    // The text is gathered first: for PORT with the value 8080 it gains "PORT=8080" and a line
    // break. A failed fetch returns before anything is written.
    for (const sdk::EnvironmentVariable& variable : QX_TRY(environments.GetVariables(id_))) {
      lines += fmt::format("{}={}\n", variable.Name, variable.Value);
    }
    // Comes after the fetch, so that a failure is returned without the warning.
    PrintCommandDeprecationWarning(deps_.IO(), "qx environment read",
                                   "qx environment secret list --format=dotenv --reveal");
    return deps_.IO().Stdout().Write(lines);
  }

 private:
  std::string id_;
};

}  // namespace

void RegisterEnvironmentRead(cli::Command& parent, Dependencies& deps) { Add<environmentReadCommand>(parent, deps); }

}  // namespace qx::command
