/*
 * Looks up one Environment by ID or name and prints it. The argument and the piped JSON fill the
 * same member, which Validate checks and Run passes to the SDK unchanged; telling an ID from a
 * name is left to that call.
 */
#include "command/environment/shared.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"help(Get details about a Torvane Environment.

Specify the Environment by its ID or name. Names aren't unique: where several
Environments share one, use the ID. Pass '-' to read {"id": "..."} as JSON from
standard input.)help";

constexpr char kExample[] = R"help(Get an Environment by ID:

	qx environment get q4zr7vbm2kxh5nwd3tcy6fjp2e

Get one by name:

	qx environment get Staging

Print it as JSON:

	qx environment get Staging --format=json)help";

class environmentGetCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "get", .Short = "Get details about a Torvane Environment", .Long = kHelp, .Example = kExample};
    RegisterFormatFlag(cmd.Flags, format_);
    Bind(Arg(query_, kEnvironmentArg));
    HandlePipedInput(*this);
  }

  // Lets {"id": "..."} on stdin fill query_ in place of the argument.
  static void Describe(auto& self, auto& field) { field("id", self.query_); }

  // With stdin piped this passes whatever query_ holds; without a pipe, query_ must satisfy
  // InspectQuery.
  Status Validate() override { return CheckEnvironmentArg(deps_.IO(), query_); }

  Status Run() override {
    const auto environments = QX_TRY(OpenEnvironments(deps_));
    const sdk::Environment environment = QX_TRY(environments.Get(query_));
    return deps_.Printer(format_.Value()).Print(output::EnvironmentFromSDK(environment));
  }

 private:
  std::string query_;
  flag::StringChoice format_ = NewFormatFlag({qxio::kFormatCSV});
};

}  // namespace

void RegisterEnvironmentGet(cli::Command& parent, Dependencies& deps) { Add<environmentGetCommand>(parent, deps); }

}  // namespace qx::command
