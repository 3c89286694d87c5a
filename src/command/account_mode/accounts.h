#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result/result.h"
#include "state/config/config.h"
#include "terminal/qxio/io.h"

// Choosing among accounts, and what to say when there is none.
namespace qx::command {

inline constexpr std::string_view kSigninHint = "Now run 'eval $(qx signin)' to sign in.\n";

Error ErrFoundNoAccounts(std::string_view filter);
Error ErrFoundMultipleAccounts(std::string_view filter);

// One of those two for the failure of a session lookup that says as much.
std::optional<Error> AccountFilterError(const Error& failure, std::string_view filter);

// The user chose "Add another account". Callers act on it, and never show it.
inline constexpr Sentinel ErrAddingNewAccount{"adding new account"};

// The index of the option picked, or ErrAddingNewAccount. It keeps off standard output, which a shell may be capturing.
Result<size_t> PromptForAccountSelection(const qxio::Interactive& terminal, std::vector<std::string> options);

// The ways to set up an account, without a final line break.
std::string BuildNoAccountsConfiguredMessage(const config::Config& config);

// Shows that message and asks whether to add an account now.
Result<bool> PromptToAddAccountManually(const qxio::Interactive& terminal, const config::Config& config);

// Says that, with the integration on, accounts are added in the desktop app.
Status PrintAddAccountInAppNotice(const qxio::IO& io);

}  // namespace qx::command
