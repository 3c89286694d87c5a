#include "peers/desktopapp/desktopapp.h"

#include "core/url/address.h"
#include "peers/desktopapp/ipc/connection.h"
#include "peers/desktopapp/session.h"
#include "state/config/account.h"

namespace qx::desktopapp {
namespace {

using SessionPtr = std::shared_ptr<model::Session>;

constexpr time::Duration kConnectLimit = 5s;
constexpr time::Duration kAuthorizationLimit = 60s;

// The answers to an authorization request that need no more than a text.
constexpr std::pair<std::string_view, std::string_view> kRefusals[] = {
    {"timeout", "authorization took too long, please try again"},
    {"dismissed", "authorization prompt dismissed, please try again"},
    {"notAvailable", "You've tried to unlock with the Torvane app too many times. Try again in 15 seconds."},
    {"clientOutOfDate",
     "This version of the Torvane CLI does not have support for this account. Run 'qx update' to get the latest "
     "version."},
    {"systemAuthDisabled",
     "You'll need to turn on unlock with system authentication service in the Torvane app before you can use it with "
     "the CLI."},
    {"passwordUnlockRequired",
     "Torvane app is locked. Please open Torvane, unlock it with your password, and then try again"},
    {"appMustBeLockedToContinue",
     "Lock the Torvane app to finish setting up system authentication service, then try again."},
};

Error accountLocked(std::string_view name) {
  return Fail("the account {} is locked, please unlock it in the Torvane app", name);
}

Error refusal(std::string_view answer, const Account& account) {
  if (answer == "accountLocked") return accountLocked(account.Name);
  for (const auto& [word, message] : kRefusals) {
    if (word == answer) return Error(std::string(message));
  }
  return Fail("response: {}", answer);
}

Result<std::shared_ptr<ipc::Connection>> connect() {
  auto app = ipc::Dial(task::Context().WithTimeout(kConnectLimit));
  if (!app) return Fail("connecting to desktop app: {}", app.error().Message());
  return app;
}

Result<std::vector<proto::NmAccount>> requestAccounts() {
  const auto app = QX_TRY(connect());
  return QX_TRY(app->RequestAccounts()).Accounts;
}

Account accountOf(const proto::NmAccountDetails& details, std::string domain) {
  return {.Email = details.Email,
          .UserUUID = details.UserUUID,
          .AccountUUID = details.AccountUUID,
          .Name = details.AccountName,
          .Domain = std::move(domain)};
}

bool matches(const proto::NmAccountDetails& details, std::string_view filter, std::string_view userUUID) {
  if (filter.empty()) return details.UserUUID == userUUID;
  return config::UUIDMatchesFilter(details.AccountUUID, filter) ||
         config::UUIDMatchesFilter(details.UserUUID, filter) ||
         config::SignInAddressMatchesFilter(details.SignInAddress, filter, true);
}

// At least one.
Result<std::vector<proto::NmFullAccountDetails>> unlockedAccounts(std::string_view filter, std::string_view userUUID) {
  const std::vector<proto::NmAccount> accounts = QX_TRY(requestAccounts());
  std::vector<proto::NmFullAccountDetails> chosen;
  for (const proto::NmAccount& account : accounts) {
    const auto* unlocked = account.Unlocked();
    if (unlocked != nullptr && matches(unlocked->Details, filter, userUUID)) chosen.push_back(*unlocked);
  }
  if (chosen.empty()) return ErrNotSignedIn();
  return chosen;
}

Result<proto::NmFullAccountDetails> accountByUserUUID(std::string_view userUUID) {
  const std::vector<proto::NmAccount> accounts = QX_TRY(requestAccounts());
  for (const proto::NmAccount& account : accounts) {
    const auto* locked = account.Locked();
    if (locked != nullptr && locked->UserUUID == userUUID) return accountLocked(locked->AccountName);
    const auto* unlocked = account.Unlocked();
    if (unlocked != nullptr && unlocked->Details.UserUUID == userUUID) return *unlocked;
  }
  return Fail("account not found");
}

Result<SessionPtr> newSession(std::string_view userUUID, bool force2FA) {
  const auto app = QX_TRY(connect());
  // A session that the app opened has seen no second factor of ours.
  if (force2FA) app->RefuseDelegation();
  return OpenSession(*app, QX_TRY(accountByUserUUID(userUUID)), force2FA);
}

}  // namespace

Result<std::vector<Account>> ListAccounts() {
  const std::vector<proto::NmAccount> known = QX_TRY(requestAccounts());
  std::vector<Account> accounts;
  for (const proto::NmAccount& account : known) {
    const proto::NmAccountDetails* details = account.Unlocked() ? &account.Unlocked()->Details : account.Locked();
    if (details == nullptr) continue;
    const url::QxURL address = QX_TRY(url::QxURL::New(details->SignInAddress));
    accounts.push_back(accountOf(*details, address.Host));
  }
  return accounts;
}

Result<Account> GetAccount(std::string_view filter) {
  const auto accounts = QX_TRY(unlockedAccounts(filter, ""));
  if (accounts.size() > 1) return Fail("multiple accounts matching filter {} are currently unlocked", filter);
  return accountOf(accounts.front().Details, accounts.front().Details.SignInAddress);
}

Status SignIn(const Account& account) {
  const auto app = QX_TRY(connect());
  const Result<std::string> answer = app->WaitForAuthorization(account.AccountUUID, kAuthorizationLimit);
  if (!answer) return answer.error().Is(task::ErrDeadlineExceeded) ? Fail("authorization timeout") : answer.error();
  if (*answer != "ok") return refusal(*answer, account);
  QX_TRY(newSession(account.UserUUID, false));
  return {};
}

Status SignOut(std::string_view accountUUID, bool all) {
  return QX_TRY(connect())->DropAuthorization(accountUUID, all);
}

AuthSource::AuthSource(SessionPtr session, std::string serverURL, const std::string& userUUID)
    : RefreshableAuthController(std::move(session), std::move(serverURL),
                                [userUUID](bool force2FA) { return newSession(userUUID, force2FA); }),
      userUUID_(userUUID) {}

Result<std::shared_ptr<AuthSource>> NewAuthSource(std::string_view filter, std::string_view userUUID) {
  const auto accounts = QX_TRY(unlockedAccounts(filter, userUUID));
  if (accounts.size() > 1) {
    return Fail(
        "multiple accounts signed in; select one by setting $QX_ACCOUNT or using the --account flag with the desired "
        "account UUID");
  }
  const proto::NmFullAccountDetails& account = accounts.front();
  return std::make_shared<AuthSource>(QX_TRY(StoredSession(account)), account.Details.SignInAddress,
                                      account.Details.UserUUID);
}

void Disconnect() { ipc::Close(); }

}  // namespace qx::desktopapp
