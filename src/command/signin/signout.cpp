#include "command/account_mode/accounts.h"
#include "command/account_mode/app_signin.h"
#include "command/errors.h"
#include "command/signin/commands.h"
#include "core/service_account/token.h"
#include "state/sessionfile/sessionfile.h"
#include "velmo/api/session.h"
#include "velmo/session/session.h"
#include "velmo/velmo.h"

namespace qx::command {
namespace {

Status forgetAccount(const crypto::SymmetricKey& key) {
  return config::RemoveAccount(QX_TRY(session::GetAccountInformation(key)));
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
    if (!signedIn && signedIn.error().Is(ErrNotCurrentlySignedIn)) return {};
    auto api = QX_TRY(signedIn);

    const auto key = session::FindSessionKey(deps_.Flags.Account, deps_.Flags.Session);
    if (!key) return AccountFilterError(key.error(), deps_.Flags.Account).value_or(key.error());
    // A service account's session comes first everywhere else, but it is not the one whose file is about to go.
    if (service_account::IsServiceAccountTokenSet()) {
      const auto saved = session::Init(deps_.Flags.Account, deps_.Flags.Session);
      if (!saved) return {};
      api = velmo::NewLazyAPIWithSession(*saved);
    }
    QX_TRY(api->Session().Signout());

    // Only the session file says whose it is, so it goes last.
    const Status forgotten = forget_ ? forgetAccount(*key) : Status();
    QX_TRY(session::DeleteSessionFile(*key), "Signed out, but couldn't delete the session file");
    QX_TRY(forgotten,
           "Signed out, but couldn't forget account. Try deleting its data from the configuration file "
           "('~/.qx/config').");
    return {};
  }

  bool forget_ = false;
  bool all_ = false;
};

}  // namespace

void RegisterSignout(cli::Command& parent, Dependencies& deps) { Add<signoutCommand>(parent, deps); }

}  // namespace qx::command
