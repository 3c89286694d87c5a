/*
 * Fetches the Environments that the session can reach, turns each SDK record into its output form
 * and prints them as one list. It takes no argument and reads no piped input, so it has no
 * Validate of its own.
 */
#include "command/environment/shared.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"help(List the Torvane Environments you have access to, each with its name, ID,
content version and times. Nothing is printed when there are none.)help";

constexpr char kExample[] = R"help(List your Environments:

	qx environment list

List them as JSON:

	qx environment list --format=json)help";

class environmentListCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "list",
                 .Aliases = {"ls"},
                 .Short = "List the Torvane Environments you have access to",
                 .Long = kHelp,
                 .Example = kExample};
    RegisterFormatFlag(cmd.Flags, format_);
  }

  Status Run() override {
    const auto environments = QX_TRY(OpenEnvironments(deps_));
    std::vector<output::Environment> records;
    // The whole list is collected before printing, so a failed fetch ends Run before the printer
    // is used.
    for (const sdk::Environment& environment : QX_TRY(environments.List())) {
      records.push_back(output::EnvironmentFromSDK(environment));
    }
    // An empty result still goes to PrintList, as an empty vector.
    return deps_.Printer(format_.Value()).PrintList(records);
  }

 private:
  flag::StringChoice format_ = NewFormatFlag({qxio::kFormatCSV});
};

}  // namespace

void RegisterEnvironmentList(cli::Command& parent, Dependencies& deps) { Add<environmentListCommand>(parent, deps); }

}  // namespace qx::command
