#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/result/result.h"
#include "state/config/account.h"
#include "terminal/qxio/io.h"

namespace qx::model {
class Session;
}

// Signing in with the account password and the Secret Key.
namespace qx::command {

// What the user gave in advance. Any of it may be empty.
struct AccountDetails {
  std::string Address;
  std::string Email;
  std::string SecretKey;
  std::string Shorthand;
};

// Asks for what is missing. The address must lie under one of the service's domains and answer, and the account must
// allow a password. Nothing is saved.
Result<config::AccountInformation> PromptAndGetAccountCredentials(AccountDetails given = {});

// Asks for the password and any second factor, then saves the account with what the service confirmed.
Result<std::shared_ptr<model::Session>> SignIntoAccount(const qxio::IO& io, config::AccountInformation& account);

enum class TokenOutput { kForEval, kRaw };

// Signs in, saves the session and prints its token. A given token that still opens a session of this account is
// printed again instead.
Status SignInToAccountAndReturnSession(const qxio::IO& io, config::AccountInformation account, std::string_view token,
                                       TokenOutput form);

// The lines that export the token, for any POSIX shell to evaluate.
Result<std::string> SessionExportLines(const config::AccountInformation& account, std::string_view token);

}  // namespace qx::command
