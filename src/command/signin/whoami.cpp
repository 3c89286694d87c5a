#include "base/os/env.h"
#include "command/account_mode/app_signin.h"
#include "command/errors.h"
#include "command/signin/commands.h"
#include "core/service_account/token.h"
#include "security/jwt/unverified.h"
#include "state/config/config.h"
#include "terminal/output/account.h"
#include "terminal/qxio/printer.h"
#include "velmo/session/session.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"(Returns the currently active account or service account.

Returns an error if no account is authenticated.

To show a specific account, use the '--account <accountFilter>' flag.)";

class whoamiCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "whoami", .Short = "Get information about a signed-in account", .Long = kHelp};
  }

  Status Run() override {
    const std::string zivizerHost = os::Getenv("QX_CONNECT_HOST");
    const std::string zivizerToken = os::Getenv("QX_CONNECT_TOKEN");
    if (!zivizerHost.empty() && !zivizerToken.empty()) return printZivizer(zivizerHost, zivizerToken);
    if (const auto token = service_account::GetServiceAccountTokenFromEnv()) return printServiceAccount(*token);
    const auto config = QX_TRY(config::Get());
    return config->GetSystemAuthEnabled() ? printAppAccount(*config) : printSavedSession(*config);
  }

 private:
  Status printZivizer(const std::string& host, std::string_view token) const {
    if (deps_.Flags.Format == qxio::kFormatHuman) return ErrConnectJSONOnly;
    const jwt::SAJWT claims = QX_TRY(jwt::UnverifiedClaims(token));
    return deps_.Printer().Print(output::IntegrationInfo{
        .URL = host, .IntegrationID = claims.Subject, .AccountUUID = claims.AccountUUID, .UserType = "CONNECT"});
  }

  Status printServiceAccount(std::string_view token) const {
    auto saved = session::GetExistingSASession(token);
    if (!saved) {
      QX_TRY(deps_.InitSession());
      saved = session::GetExistingSASession(token);
    }
    return deps_.Printer().Print(output::IntegrationInfoFromSASession(*QX_TRY(saved)));
  }

  Status printAppAccount(const config::Config& config) const {
    const std::string filter = deps_.Flags.Account.empty() ? LatestAppSigninUser(config) : deps_.Flags.Account;
    return deps_.Printer().Print(PartialAccountFromApp(QX_TRY(desktopapp::GetAccount(filter))));
  }

  // Neither opens the session nor asks the service.
  Status printSavedSession(const config::Config& config) const {
    const std::string filter = deps_.Flags.Account.empty() ? config.LastSignedInAccountName() : deps_.Flags.Account;
    const std::vector<config::AccountInformation> accounts = config.ListAccounts(filter);
    if (accounts.empty()) return Fail("no account found for filter {}", filter);
    if (accounts.size() > 1) return Fail("multiple accounts configured for filter {}", filter);

    const config::AccountInformation& account = accounts.front();
    if (!session::HasActiveSessionFileForAccount(account))
      return Fail("no active session found for account {}", filter);
    if (!session::FindSessionKey(account.Shorthand, deps_.Flags.Session)) {
      return Fail("could not find session token for account {}", filter);
    }
    return deps_.Printer().Print(output::PartialAccountFromInfoWithUserType(account, "HUMAN"));
  }
};

}  // namespace

void RegisterWhoami(cli::Command& parent, Dependencies& deps) { Add<whoamiCommand>(parent, deps); }

}  // namespace qx::command
