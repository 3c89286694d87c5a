/*
 * Prints the names of the environment variables whose value is a secret reference. Both "env" and
 * its subcommand "ls" run the same function, which goes through the environment once.
 */
#include "base/os/env.h"

#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "command/references/commands.h"
#include "secrets/refsyntax/reference.h"

namespace qx::command {
namespace {

constexpr char kListHelp[] =
    "List environment variables that reference Torvane secrets using the qx://<vault>/<item>[/<section>]/field format";

Status listReferences(const qxio::IO& io) {
  for (const std::string& entry : os::Environ()) {
    const text::Halves variable = text::Cut(entry, "=");
    if (!refsyntax::ParseReference(text::TrimSpace(variable.After))) continue;
    QX_TRY(io.Stdout().Print("{}\n", text::TrimSpace(variable.Before)));
  }
  return {};
}

class envListCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {
        .Use = "ls", .Aliases = {"list"}, .Short = kListHelp, .Long = std::string(kListHelp) + ".", .Hidden = true};
  }

  Status Run() override { return listReferences(deps_.IO()); }
};

class envCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {
        .Use = "env", .Short = "Environment-related commands", .Long = "Environment-related commands.", .Hidden = true};
    // The lambda holds this command's pointer, so the command must still exist when the
    // subcommands are asked for.
    cmd.AddCommandsOnDemand([this](cli::Command& group) { Add<envListCommand>(group, deps_); });
  }

  Status Run() override { return listReferences(deps_.IO()); }
};

}  // namespace

void RegisterEnv(cli::Command& parent, Dependencies& deps) { Add<envCommand>(parent, deps); }

}  // namespace qx::command
