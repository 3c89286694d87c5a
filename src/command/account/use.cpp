/*
 * Registers the use command, which picks the account that later commands take by default. It works
 * with the desktop app integration alone: Run checks the configuration and passes the account flag
 * to SignInWithSystemAuth, or else fails with a pointer to the documentation.
 */
#include "command/account/account.h"
#include "command/account_mode/app_signin.h"
#include "core/settings/settings.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"(Set the default Torvane account to use.

With the Torvane desktop app integration, Torvane CLI uses the account you most
recently signed in to. 'qx account use' asks you to choose an account, and makes
it the default for the current terminal session.

To name the account instead, give its account ID, user ID, or sign-in address
with the '--account' flag or the 'QX_ACCOUNT' environment variable.)";

// Register passes this through fmt::format, which puts the default domain in place of the closing
// braces. A literal brace added to the text would have to be doubled.
constexpr char kExample[] = R"(Choose the default account from a list:

	qx account use

Set the default account by its account ID:

	qx account use --account Q7JXKD2MZBFT5HWYC4RN6VLPGA

Set the default account by its sign-in address:

	qx account use --account my.{})";

class accountUseCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "use",
                 .Short = "Set the default Torvane account to use",
                 .Long = kHelp,
                 .Example = fmt::format(kExample, settings::kDefaultDomain)};
  }

  Status Run() override {
    const auto config = QX_TRY(config::Get());
    // With an empty flag, SignInWithSystemAuth takes the app's account if there is just one, and
    // asks if there are several.
    if (config->GetSystemAuthEnabled()) return SignInWithSystemAuth(deps_.IO(), deps_.Flags.Account);
    return Fail(
        "'qx account use' should only be used with Torvane app integration enabled.\nTo find out more about working "
        "with Torvane CLI with multiple accounts, check out\n{}/cli/use-multiple-accounts",
        settings::kDocumentationURL);
  }
};

}  // namespace

void RegisterAccountUse(cli::Command& parent, Dependencies& deps) { Add<accountUseCommand>(parent, deps); }

}  // namespace qx::command
