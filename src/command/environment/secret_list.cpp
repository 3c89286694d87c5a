/*
 * Lists the secrets of one Environment. The argument or a piped "id" picks the Environment, Run
 * asks the SDK for its secrets, and SecretToPrint prepares each record before the printer gets
 * them together. reveal_ goes into both the request and the preparation.
 */
#include "command/environment/shared.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"help(List the secrets in a Torvane Environment, each with its name, value and
concealment. Concealed values are withheld unless you pass '--reveal'.

Specify the Environment by its ID or name. Names aren't unique: where several
Environments share one, use the ID. Pass '-' to read {"id": "..."} as JSON from
standard input.)help";

constexpr char kExample[] = R"help(List the secrets of an Environment:

	qx environment secret list q4zr7vbm2kxh5nwd3tcy6fjp2e

Show concealed values:

	qx environment secret list Staging --reveal

Print them in dotenv form:

	qx environment secret list Staging --reveal --format=dotenv

Take the Environment from another command:

	qx environment get Staging --format=json | qx environment secret list -)help";

class environmentSecretListCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "list",
                 .Aliases = {"ls"},
                 .Short = "List the secrets in a Torvane Environment",
                 .Long = kHelp,
                 .Example = kExample};
    cmd.Flags.Add("reveal", reveal_, "Show the secrets' values in the output, even when concealed.");
    RegisterFormatFlag(cmd.Flags, format_);
    Bind(Arg(query_, kEnvironmentArg));
    HandlePipedInput(*this);
  }

  // As the key is "id", the JSON that `environment get --format=json` prints can be piped straight
  // in, as the help shows.
  static void Describe(auto& self, auto& field) { field("id", self.query_); }

  // A piped stdin passes here even without a usable query_; with no pipe the argument is required.
  Status Validate() override { return CheckEnvironmentArg(deps_.IO(), query_); }

  Status Run() override {
    const auto environments = QX_TRY(OpenEnvironments(deps_));
    std::vector<output::EnvironmentSecret> records;
    // A failed request returns before any record is printed.
    for (const sdk::EnvironmentSecret& secret : QX_TRY(environments.ListSecrets(query_, reveal_))) {
      // Each record is prepared on its own, so one list can mix concealed and plain secrets.
      records.push_back(SecretToPrint(secret, reveal_));
    }
    return deps_.Printer(format_.Value()).PrintList(records);
  }

 private:
  std::string query_;
  bool reveal_ = false;
  // Offers dotenv too, which the commands that print Environments don't pass to NewFormatFlag.
  flag::StringChoice format_ = NewFormatFlag({qxio::kFormatCSV, qxio::kFormatDotenv});
};

}  // namespace

void RegisterEnvironmentSecretList(cli::Command& parent, Dependencies& deps) {
  Add<environmentSecretListCommand>(parent, deps);
}

}  // namespace qx::command
