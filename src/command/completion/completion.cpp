#include "command/completion/completion.h"

#include "platform/cli/completion.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"help(Generate shell completion information for Torvane CLI.

If you use Bash, Zsh, fish, or PowerShell, you can add shell completion for
Torvane CLI. With completion loaded, type part of a command and press Tab to
see the available commands and options.

LOAD SHELL COMPLETION INFORMATION FOR BASH

Add this to your '.bashrc' file:

	source <(qx completion bash)

To use shell completion in Bash, you need the 'bash-completion' package.

LOAD SHELL COMPLETION INFORMATION FOR ZSH

Add this to your '.zshrc' file:

	eval "$(qx completion zsh)"; compdef _qx qx

LOAD SHELL COMPLETION INFORMATION FOR FISH

Add this to your '.fish' file:

	qx completion fish | source

LOAD SHELL COMPLETION INFORMATION FOR POWERSHELL

Add this to your '.ps1' file:

	qx completion powershell | Out-String | Invoke-Expression

Running scripts must be enabled. To enable it, start a PowerShell window as an
administrator and run:

	Set-ExecutionPolicy -ExecutionPolicy RemoteSigned)help";

Result<cli::Shell> parseShell(std::string_view name) {
  if (name == "bash") return cli::Shell::kBash;
  if (name == "zsh") return cli::Shell::kZsh;
  if (name == "fish") return cli::Shell::kFish;
  if (name == "powershell") return cli::Shell::kPowerShell;
  return Fail(
      "{} isn't a supported shell. You can generate completion information for 'bash', 'zsh', 'fish', or 'powershell'.",
      Quote(name));
}

class completionCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    root_ = &cmd.Root();
    cmd.About = {.Use = "completion", .Short = "Generate shell completion information", .Long = kHelp};
    Bind(Arg(shell_, {.Name = "shell"}));
  }

  Status Run() override {
    const cli::Shell shell = QX_TRY(parseShell(shell_));
    return deps_.IO().Stdout().Write(cli::CompletionScript(*root_, shell));
  }

 private:
  const cli::Command* root_ = nullptr;
  std::string shell_;
};

}  // namespace

void RegisterCompletion(cli::Command& parent, Dependencies& deps) { Add<completionCommand>(parent, deps); }

}  // namespace qx::command
