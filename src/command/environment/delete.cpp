/*
 * Deletes one Environment, found by the ID or name in its argument or in piped JSON. Validate
 * checks the query before Run opens the connection.
 */
#include "command/environment/shared.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"help(Delete a Torvane Environment with all its secrets. Nothing is printed on success.

Specify the Environment by its ID or name. Names aren't unique: where several
Environments share one, use the ID. Pass '-' to read {"id": "..."} as JSON from
standard input.)help";

constexpr char kExample[] = R"help(Delete an Environment by ID:

	qx environment delete q4zr7vbm2kxh5nwd3tcy6fjp2e

Delete one by name:

	qx environment delete Staging)help";

class environmentDeleteCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "delete",
                 .Aliases = {"remove", "rm"},
                 .Short = "Delete a Torvane Environment",
                 .Long = kHelp,
                 .Example = kExample};
    Bind(Arg(query_, kEnvironmentArg));
    HandlePipedInput(*this);
  }

  // The key is "id", but it fills the query that also takes names, so {"id": "Staging"} works like
  // the argument Staging.
  static void Describe(auto& self, auto& field) { field("id", self.query_); }

  Status Validate() override { return CheckEnvironmentArg(deps_.IO(), query_); }

  // A failure to open returns before the delete is tried. Otherwise the Status of Delete is the
  // command's result, with nothing printed here.
  Status Run() override { return QX_TRY(OpenEnvironments(deps_)).Delete(query_); }

 private:
  std::string query_;
};

}  // namespace

void RegisterEnvironmentDelete(cli::Command& parent, Dependencies& deps) {
  Add<environmentDeleteCommand>(parent, deps);
}

}  // namespace qx::command
