/*
 * Renames one Environment and prints the record that the SDK returns. Register ties the argument,
 * the flags and the piped JSON to the members; Validate vets those members, and Run uses them as
 * they stand. Run reads the new name without asking whether it was given, so it depends on
 * Validate having passed.
 */
#include "command/environment/shared.h"
#include "terminal/usage/usage.h"
#include "terminal/validator/validator.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"help(Edit a Torvane Environment, and print it as it is afterwards.

Specify the Environment by its ID or name. Names aren't unique: where several
Environments share one, use the ID. Pass '-' to read {"id": "..."} as JSON from
standard input.)help";

constexpr char kExample[] = R"help(Rename an Environment by ID:

	qx environment edit q4zr7vbm2kxh5nwd3tcy6fjp2e --name Production

Rename one by name:

	qx environment edit Staging --name Preview

Print the result as JSON:

	qx environment edit Staging --name Preview --format=json)help";

class environmentEditCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "edit", .Short = "Edit a Torvane Environment", .Long = kHelp, .Example = kExample};
    cmd.Flags.Add("name", name_, "Change the Environment's name.");
    RegisterFormatFlag(cmd.Flags, format_);
    Bind(Arg(query_, kEnvironmentArg));
    HandlePipedInput(*this);
  }

  // Maps the JSON key "id" onto query_, the member that the argument fills too, so Run has one
  // path for both. The auto& parameters let the same mapping serve const and mutable objects.
  static void Describe(auto& self, auto& field) { field("id", self.query_); }

  Status Validate() override {
    // A missing '--name' is reported before a missing Environment, since the name is the one thing
    // this command can change.
    if (!name_.IsSet()) return usage::Errorf("Nothing to change. Use the '--name' flag.");
    const Status valid = validator::EnvironmentNameValidator(name_.Value());
    if (valid) return CheckEnvironmentArg(deps_.IO(), query_);
    // A name refused as untrimmed gets a message of its own; other failures quote the validator.
    if (valid.error().Is(validator::ErrUntrimmed)) return UntrimmedNameError();
    return usage::Errorf("Invalid value for the '--name' flag: {}", valid.error());
  }

  Status Run() override {
    const auto environments = QX_TRY(OpenEnvironments(deps_));
    const sdk::Environment environment = QX_TRY(environments.Edit(query_, name_.Value()));
    return deps_.Printer(format_.Value()).Print(output::EnvironmentFromSDK(environment));
  }

 private:
  std::string query_;
  flag::NonEmptyString name_;
  flag::StringChoice format_ = NewFormatFlag({qxio::kFormatCSV});
};

}  // namespace

void RegisterEnvironmentEdit(cli::Command& parent, Dependencies& deps) { Add<environmentEditCommand>(parent, deps); }

}  // namespace qx::command
