#include "command/account_mode/accounts.h"
#include "command/account_mode/app_signin.h"
#include "command/account_mode/manual_signin.h"
#include "command/daemon_start.h"
#include "command/signin/commands.h"
#include "core/settings/settings.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"(Sign in to Torvane CLI using the Torvane desktop app.

To turn on the app integration:

1. Open the Torvane app.
2. Go to Settings > Security and turn on Touch ID, Windows Hello, or a Linux
   system authentication option.
3. Go to Developer > Settings and select "Integrate with Torvane CLI".

Learn more: {}/cli/app-integration/

If you have several accounts in the app, Torvane CLI chooses one in this order:

1. The account specified with the '--account' flag.
2. The account specified by the 'QX_ACCOUNT' environment variable.
3. The account you most recently signed in to with 'qx signin' in
   any terminal window.

'qx signin' is idempotent. It only prompts for authentication if you
are not already authenticated.

To sign in without the app integration, see 'qx account add --help'.)";

class signinCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "signin",
                 .Short = "Sign in to a Torvane account",
                 .Long = fmt::format(kHelp, settings::kDocumentationURL)};
    cmd.Flags.Add("raw", raw_, "Only return the session token.");
    cmd.Flags.Add("force", force_, "Ignore warnings and print raw output from this command.", {.Short = 'f'});
  }

  Status Run() override {
    const auto config = QX_TRY(config::Get());
    if (config->GetSystemAuthEnabled()) {
      // The app keeps the session, so the daemon is not started again.
      SayHeldDaemonFailure(deps_.IO());
      return SignInWithSystemAuth(deps_.IO(), deps_.Flags.Account);
    }
    if (deps_.IO().IsOutputTTY() && !force_ && !raw_) {
      return Fail(
          "Output of 'qx signin' is meant to be executed by your terminal. Please run 'eval $(qx signin)'. You can use "
          "the '-f' flag to override this warning.");
    }

    const std::vector<config::AccountInformation> accounts = config->ListAccounts(deps_.Flags.Account);
    if (accounts.empty()) return offerFirstAccount(*config);
    const Result<size_t> chosen = choose(accounts);
    if (!chosen && chosen.error().Is(ErrAddingNewAccount)) return signInToNewAccount();
    return signIn(accounts[QX_TRY(chosen)], deps_.Flags.Session);
  }

 private:
  Result<size_t> choose(const std::vector<config::AccountInformation>& accounts) const {
    if (accounts.size() == 1) return 0;
    const auto terminal = deps_.IO().HasInteractive();
    if (!terminal) return ErrFoundMultipleAccounts(deps_.Flags.Account);
    std::vector<std::string> options;
    options.reserve(accounts.size());
    for (const config::AccountInformation& account : accounts) options.push_back(account.String());
    return PromptForAccountSelection(*terminal, std::move(options));
  }

  Status offerFirstAccount(const config::Config& config) const {
    if (config.HasAccount("")) return Fail("no accounts found matching filter {}", Quote(deps_.Flags.Account));
    const auto terminal = deps_.IO().HasInteractive();
    if (!terminal) return Error(BuildNoAccountsConfiguredMessage(config));
    if (!QX_TRY(PromptToAddAccountManually(*terminal, config))) return {};
    return signInToNewAccount();
  }

  Status signInToNewAccount() const { return signIn(QX_TRY(PromptAndGetAccountCredentials()), ""); }

  Status signIn(const config::AccountInformation& account, std::string_view token) const {
    return SignInToAccountAndReturnSession(deps_.IO(), account, token,
                                           raw_ ? TokenOutput::kRaw : TokenOutput::kForEval);
  }

  bool raw_ = false;
  bool force_ = false;
};

}  // namespace

void RegisterSignin(cli::Command& parent, Dependencies& deps) { Add<signinCommand>(parent, deps); }

}  // namespace qx::command
