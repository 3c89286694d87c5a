/*
 * Signs in through the desktop app and finds the session of one of its accounts.
 * FilterSystemAuthAccounts narrows the app's accounts by filter or latest user, and
 * selectSystemAuthAccount reduces them to one, asking if it must. SignInWithSystemAuth serves an
 * explicit sign-in, while AppAuthSource tries the stored session first and signs in only when
 * there is none. Both rely on the latest user, kept in the session configuration and in the main
 * one, as the default for later commands.
 */
#include "command/account_mode/app_signin.h"

#include <algorithm>

#include "base/log/log.h"
#include "base/os/env.h"
#include "command/account_mode/accounts.h"
#include "command/errors.h"
#include "core/settings/settings.h"
#include "state/sessionconfig/sessionconfig.h"

namespace qx::command {
namespace {

using desktopapp::Account;
using Accounts = std::vector<Account>;

constexpr Sentinel ErrNoAppAccounts{"no accounts configured in Torvane app"};
constexpr Sentinel ErrMultipleAppAccounts{
    "multiple accounts found. Use the --account flag or set the QX_ACCOUNT environment variable to select an account."};

Accounts those(const Accounts& accounts, const auto& fits) {
  Accounts fitting;
  std::ranges::copy_if(accounts, std::back_inserter(fitting), fits);
  return fitting;
}

// The first kind of ID with a match decides, and later kinds are not tried. A filter equal to an
// account ID that two users share therefore gives two accounts, even if it also fits another
// account's address.
Accounts matching(const Accounts& accounts, std::string_view filter) {
  for (const auto id : {&Account::AccountUUID, &Account::UserUUID}) {
    Accounts found = those(accounts, [&](const Account& a) { return config::UUIDMatchesFilter(a.*id, filter); });
    if (!found.empty()) return found;
  }
  return those(accounts, [&](const Account& a) { return config::SignInAddressMatchesFilter(a.Domain, filter, true); });
}

// For steps whose failure must not stop the sign-in: it is logged and dropped.
void logFailure(const Status& status, std::string_view step) {
  if (!status) log::Error(fmt::format("Failed to {}: {}", step, status.error()));
}

// Not remembering only means being asked again.
void rememberChoice(std::string_view userUUID) {
  logFailure(sessionconfig::SetLatestSigninUser(userUUID), "SetLatestSigninUser while selectSystemAuthAccount");
  const auto config = config::Get();
  if (!config) return logFailure(config.error(), "config.Get");
  logFailure((*config)->SetSystemAuthLatestSignInUser(userUUID),
             "SetSystemAuthLatestSignInUser while selectSystemAuthAccount");
}

// An account is returned without a question when just one is left. A filter that fits several is
// an error even on a terminal; the question is asked only when no filter was given.
Result<Account> selectSystemAuthAccount(const qxio::IO& io, std::string_view filter, std::string_view latestUser) {
  const Accounts accounts = QX_TRY(FilterSystemAuthAccounts(filter, latestUser));
  if (accounts.empty()) return filter.empty() ? Error(ErrNoAppAccounts) : ErrFoundNoAccounts(filter);
  if (accounts.size() == 1) return accounts.front();
  if (!filter.empty()) return ErrFoundMultipleAccounts(filter);
  const auto terminal = io.HasInteractive();
  // A script has nobody to ask, so the error names the flag and the variable that settle the
  // choice.
  if (!terminal) return ErrMultipleAppAccounts;

  std::vector<std::string> options;
  for (const Account& account : accounts) options.push_back(fmt::format("{} ({})", account.Name, account.Domain));
  const size_t chosen = QX_TRY(PromptForAccountSelection(*terminal, std::move(options)));
  rememberChoice(accounts[chosen].UserUUID);
  return accounts[chosen];
}

}  // namespace

output::PartialAccount PartialAccountFromApp(const Account& account) {
  return {
      .URL = account.Domain, .Email = account.Email, .UserUUID = account.UserUUID, .AccountUUID = account.AccountUUID};
}

std::string LatestAppSigninUser(const config::Config& config) {
  // The session's own value wins, so terminals can have different defaults at the same time.
  return sessionconfig::GetLatestSigninUser().value_or(config.GetSystemAuthLatestSignInUser());
}

Result<Accounts> FilterSystemAuthAccounts(std::string_view filter, std::string_view latestUser) {
  Accounts accounts = QX_TRY(desktopapp::ListAccounts());
  // A filter overrides the latest user entirely.
  if (!filter.empty()) return matching(accounts, filter);
  if (latestUser.empty()) return accounts;
  Accounts latest = those(accounts, [&](const Account& account) { return account.UserUUID == latestUser; });
  // If the latest user is no longer in the app, or has several accounts there, the full list is
  // returned and the choice stays open.
  return latest.size() == 1 ? latest : accounts;
}

Status SignInWithSystemAuth(const qxio::IO& io, std::string_view filter) {
  // No latest user is passed, so an explicit sign-in with several accounts and no filter asks
  // again instead of reusing the default.
  const Result<Account> selected = selectSystemAuthAccount(io, filter, "");
  if (!selected && selected.error().Is(ErrAddingNewAccount)) return PrintAddAccountInAppNotice(io);
  if (!selected && selected.error().Is(ErrNoAppAccounts)) {
    return Fail(
        "Integration with Torvane app is enabled, but no accounts are detected in the Torvane app. To learn how to add "
        "an account to the Torvane app, visit: {}/add-account",
        settings::kSupportURL);
  }
  const Account account = QX_TRY(selected);
  QX_TRY(desktopapp::SignIn(account));
  logFailure(sessionconfig::SetLatestSigninUser(account.UserUUID), "SetLatestSigninUser");
  // Unlike the session's value above, a failure to store this one is returned, though the app has
  // already authorized the sign-in.
  return QX_TRY(config::Get())->SetSystemAuthLatestSignInUser(account.UserUUID);
}

Result<std::shared_ptr<desktopapp::AuthSource>> AppAuthSource(const qxio::IO& io, const config::Config& config,
                                                              std::string_view filter) {
  const std::string latestUser = LatestAppSigninUser(config);
  auto source = desktopapp::NewAuthSource(filter, latestUser);
  const auto* notSignedIn = source ? nullptr : source.error().As<desktopapp::ErrNotSignedIn>();
  // Both a usable source and a failure other than a missing sign-in are returned as they are; only
  // the latter case leads to a sign-in below.
  if (notSignedIn == nullptr) return source;

  log::Debug(fmt::format("account not signed in, filter={} latest_signin_user={}", filter, latestUser));
  if (notSignedIn->Reason) log::Debug("not signed in reason: " + notSignedIn->Reason->Message());
  if (os::LookupEnv("QX_NO_AUTO_SIGNIN")) {
    return Fail("automatic sign-in is disabled. Run 'qx signin' to sign into an account");
  }

  const Result<Account> selected = selectSystemAuthAccount(io, filter, latestUser);
  if (!selected && selected.error().Is(ErrAddingNewAccount)) {
    QX_TRY(PrintAddAccountInAppNotice(io));
    // The notice has told the user what to do, but the command still has no account and must stop.
    return ErrSilent;
  }
  const Account account = QX_TRY(selected);
  QX_TRY(desktopapp::SignIn(account));
  // By user, as several accounts may share an address.
  return desktopapp::NewAuthSource("", account.UserUUID);
}

}  // namespace qx::command
