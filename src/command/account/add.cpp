#include "base/os/env.h"
#include "command/account/account.h"
#include "command/account_mode/accounts.h"
#include "command/account_mode/manual_signin.h"
#include "command/daemon_start.h"
#include "core/settings/settings.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"help(Add a Torvane account to this device, to sign in with your account password
and Secret Key instead of the Torvane desktop app.

To sign in to an account that you added manually, run 'eval $(qx signin)'.

Use the app integration instead: {0}/cli/app-integration/
Learn about signing in manually: {0}/cli/sign-in-manually/

Signing in manually creates a session token and sets it in the 'QX_SESSION'
environment variable. Session tokens expire after 30 minutes of inactivity,
after which you need to sign in again.

If you add several accounts, Torvane CLI chooses one in this order:

1. The account specified with the '--account' flag.
2. The account specified by the 'QX_ACCOUNT' environment variable.
3. The account you most recently signed in to with 'qx signin' in the current
   terminal window.)help";

constexpr char kExample[] = R"help(Add an account by its sign-in address and your email address:

	qx account add --address my.{} --email user@example.org

Add an account and sign in to it at once:

	eval $(qx account add --signin)

Sign in to one of the accounts you've added:

	eval $(qx signin --account my))help";

class accountAddCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "add",
                 .Short = "Add an account to sign in to for the first time",
                 .Long = fmt::format(kHelp, settings::kDocumentationURL),
                 .Example = fmt::format(kExample, settings::kDefaultDomain)};
    cmd.Flags.Add("address", details_.Address, "The sign-in address for your account.");
    cmd.Flags.Add("email", details_.Email, "The email address associated with your account.");
    cmd.Flags.Add("secret-key", details_.SecretKey, "Your Secret Key.", {.Hidden = true});
    cmd.Flags.Add("shorthand", details_.Shorthand, "Set a custom account shorthand for your account.");
    cmd.Flags.Add("signin", signin_, "Immediately sign in to the added account.");
    cmd.Flags.Add("raw", raw_, "Only return the session token.");
  }

  Status Run() override {
    const qxio::IO& io = deps_.IO();
    // Only a sign-in starts the daemon again.
    if (!signin_) SayHeldDaemonFailure(io);
    if (QX_TRY(config::Get())->GetSystemAuthEnabled()) return PrintAddAccountInAppNotice(io);

    if (details_.SecretKey.empty()) details_.SecretKey = os::Getenv("QX_SECRET_KEY");
    if (!io.HasInteractive() || io.IsInputPiped()) QX_TRY(requireDetails());
    config::AccountInformation account = QX_TRY(PromptAndGetAccountCredentials(details_));

    if (signin_)
      return SignInToAccountAndReturnSession(io, account, "", raw_ ? TokenOutput::kRaw : TokenOutput::kForEval);
    QX_TRY(SignIntoAccount(io, account));
    return io.Stderr().Write(kSigninHint);
  }

 private:
  Status requireDetails() const {
    if (details_.Address.empty()) return Fail("missing --address flag");
    if (details_.Email.empty()) return Fail("missing --email flag");
    if (details_.SecretKey.empty()) return Fail("missing QX_SECRET_KEY environment variable");
    return {};
  }

  AccountDetails details_;
  bool signin_ = false;
  bool raw_ = false;
};

}  // namespace

void RegisterAccountAdd(cli::Command& parent, Dependencies& deps) { Add<accountAddCommand>(parent, deps); }

}  // namespace qx::command
