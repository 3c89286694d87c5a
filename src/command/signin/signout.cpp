#include "command/account_mode/accounts.h"
#include "command/account_mode/app_signin.h"
#include "command/errors.h"
#include "command/signin/commands.h"
#include "core/errors/errors.h"
#include "core/service_account/token.h"
#include "state/sessionfile/sessionfile.h"
#include "velmo/api/session.h"
#include "velmo/session/session.h"
#include "velmo/velmo.h"

namespace qx::command {
namespace {

// The service no longer knows the session, so there is nothing to end there.
template <class T>
bool endedByService(const Result<T>& result) {
  return errors::Is(result, errors::kUnauthorized);
}

// Gives the shorthand of the account forgotten.
Result<std::string> forgetAccount(const crypto::SymmetricKey& key) {
  const config::AccountInformation account = QX_TRY(session::GetAccountInformation(key));
  QX_TRY(config::RemoveAccount(account));
  return account.Shorthand;
}

class signoutCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "signout",
                 .Short = "Sign out of a Torvane account",
                 .Long = "Sign out of a Torvane account.\n\nSigns out of the most recently used account by default."};
    cmd.Flags.Add("forget", forget_, "Remove the details for a Torvane account from this device.");
    cmd.Flags.Add("all", all_, "Sign out of all signed-in accounts.");
  }

  Status Validate() override {
    if (all_ && !deps_.Flags.Account.empty()) {
      // Without the flag, the filter came from the environment, which the user may not know to be set.
      if (!Given("account")) {
        return Fail("You can't use both the '--all' flag and the 'QX_ACCOUNT' environment variable at the same time.");
      }
      return Fail("You can't use both the '--all' and '--account' flags at the same time.");
    }
    return {};
  }

  Status Run() override {
    if (all_) QX_TRY(sessionfile::DeleteAllSessionFiles());
    return QX_TRY(config::Get())->GetSystemAuthEnabled() ? dropAuthorization() : endSavedSession();
  }

 private:
  Status dropAuthorization() const {
    const std::string& filter = deps_.Flags.Account;
    if (filter.empty()) return desktopapp::SignOut("", all_);
    const std::vector<desktopapp::Account> accounts = QX_TRY(FilterSystemAuthAccounts(filter, ""));
    if (accounts.empty()) return ErrFoundNoAccounts(filter);
    if (accounts.size() > 1) return ErrFoundMultipleAccounts(filter);
    return desktopapp::SignOut(accounts.front().AccountUUID, all_);
  }

  Status endSavedSession() {
    const auto signedIn = deps_.InitSession();
    if (!signedIn && signedIn.error().Is(ErrNotCurrentlySignedIn)) return forget_ ? forgetWithoutSession() : Status();
    if (forget_ && endedByService(signedIn)) return forgetWithoutSession();
    auto api = QX_TRY(signedIn);

    const auto key = session::FindSessionKey(deps_.Flags.Account, deps_.Flags.Session);
    if (!key) return AccountFilterError(key.error(), deps_.Flags.Account).value_or(key.error());
    // A service account's session comes first everywhere else, but it is not the one whose file is about to go.
    if (service_account::IsServiceAccountTokenSet()) {
      const auto saved = session::Init(deps_.Flags.Account, deps_.Flags.Session);
      if (!saved) return {};
      api = velmo::NewLazyAPIWithSession(*saved);
    }
    if (const Status ended = api->Session().Signout(); !ended && !(forget_ && endedByService(ended))) return ended;

    // Only the session file says whose it is, so it goes last.
    const Result<std::string> forgotten = forget_ ? forgetAccount(*key) : std::string();
    QX_TRY(session::DeleteSessionFile(*key), "Signed out, but couldn't delete the session file");
    QX_TRY(forgotten,
           "Signed out, but couldn't forget account. Try deleting its data from the configuration file "
           "('~/.qx/config').");
    if (!forget_) return {};
    // Those of other terminals would otherwise outlive the account on this device.
    QX_TRY(sessionfile::DeleteSessionFilesForAccount(*forgotten),
           "Signed out and forgot the account, but couldn't delete its other session files");
    return {};
  }

  // The session is in another terminal, has expired, or has ended at the service, so there is none to end there. The
  // account and every session file of it go all the same: 'account forget' refuses an account that has a live one, and
  // sends the user here.
  Status forgetWithoutSession() const {
    const std::string& filter = deps_.Flags.Account;
    const auto account = session::AccountMatching(filter);
    if (!account) return AccountFilterError(account.error(), filter).value_or(account.error());
    QX_TRY(sessionfile::DeleteSessionFilesForAccount(account->Shorthand),
           "Couldn't delete the account's session files");
    return config::RemoveAccount(*account);
  }

  bool forget_ = false;
  bool all_ = false;
};

}  // namespace

void RegisterSignout(cli::Command& parent, Dependencies& deps) { Add<signoutCommand>(parent, deps); }

}  // namespace qx::command
