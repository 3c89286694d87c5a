#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result/result.h"
#include "velmo/auth/refreshable_source.h"

// The accounts of the desktop app. It never hands over a password: only an unlocked account's master unlock key, and
// either a session or what it takes to open one. That session is stored, sealed under the key, for later commands.
namespace qx::desktopapp {

struct Account {
  std::string Email;
  std::string UserUUID;
  std::string AccountUUID;
  std::string Name;
  std::string Domain;
};

struct ErrNotSignedIn : ErrorDetail {
  explicit ErrNotSignedIn(std::optional<Error> reason = std::nullopt) : Reason(std::move(reason)) {}
  std::string Message() const override { return "account is not signed in"; }
  const Error* Cause() const override { return Reason ? &*Reason : nullptr; }

  std::optional<Error> Reason;
};

// Locked and unlocked, in the app's order. Domain is the host of the sign-in address.
Result<std::vector<Account>> ListAccounts();

// The unlocked account with that account ID, user ID or address. Domain is the whole sign-in address.
Result<Account> GetAccount(std::string_view filter);

// Has the app ask the user, and stores a new session.
Status SignIn(const Account& account);

// The account ID may be empty.
Status SignOut(std::string_view accountUUID, bool all);

// Renews its session through the app, which does not ask the user again.
class AuthSource final : public auth::RefreshableAuthController {
 public:
  AuthSource(std::shared_ptr<model::Session> session, std::string serverURL, const std::string& userUUID);
  const std::string& UserUUID() const { return userUUID_; }

 private:
  const std::string userUUID_;
};

// For the unlocked account that the filter names, or without a filter, for that user's. Fails with ErrNotSignedIn
// unless there is one and it has a stored session.
Result<std::shared_ptr<AuthSource>> NewAuthSource(std::string_view filter, std::string_view userUUID);

// Ends the process's connection to the app, if there is one.
void Disconnect();

}  // namespace qx::desktopapp
