/*
 * Holds the account picker, the errors for filters that match no account or several, and the
 * guidance for a user who has no account yet. The sign-in code for the desktop app and for saved
 * sessions shares them, so both word these cases alike. Guidance goes to the interactive terminal
 * or to standard error, not to standard output.
 */
#include "command/account_mode/accounts.h"

#include "core/settings/settings.h"
#include "platform/prompt/prompt.h"
#include "state/ask/line.h"
#include "velmo/session/session.h"

namespace qx::command {

Error ErrFoundNoAccounts(std::string_view filter) { return Fail("found no accounts for filter {}", Quote(filter)); }

Error ErrFoundMultipleAccounts(std::string_view filter) {
  return Fail("found multiple accounts for filter {}", Quote(filter));
}

// An empty result means that the lookup failed for another reason, which the caller must handle
// itself; useSavedSession goes on to check for system limits.
std::optional<Error> AccountFilterError(const Error& failure, std::string_view filter) {
  if (failure.Is(session::ErrAccountNotFound)) return ErrFoundNoAccounts(filter);
  if (failure.Is(session::ErrMultipleAccounts)) return ErrFoundMultipleAccounts(filter);
  return std::nullopt;
}

// The list is taken by value because it is changed here. Cleaning keeps the order and the extra
// entry goes last, so the returned index is valid for the caller's own accounts. With two accounts
// there are three options: 0 and 1 are returned, while 2 gives ErrAddingNewAccount.
Result<size_t> PromptForAccountSelection(const qxio::Interactive& terminal, std::vector<std::string> options) {
  for (std::string& option : options) option = ask::FilterUnprintable(option);
  options.push_back("Add another account");
  const size_t chosen = QX_TRY(
      prompt::Select(terminal.In(), {.Message = "Select account", .Icon = "", .Options = options, .Erase = true}));
  if (chosen + 1 == options.size()) return ErrAddingNewAccount;
  return chosen;
}

std::string BuildNoAccountsConfiguredMessage(const config::Config& config) {
  std::string message = "No accounts configured for use with Torvane CLI.\n\n";
  // The app integration is suggested only where the user may switch it on.
  if (config.IsSystemAuthUserControlled()) {
    message += fmt::format(
        " - Turn on the Torvane desktop app integration to sign in with the accounts you've added to the app: "
        "{}/cli/app-integration/ for details.\n",
        settings::kDocumentationURL);
  }
  return message +
         fmt::format(
             " - Add an account manually with 'qx account add' and sign in by entering your password on the command "
             "line. See 'qx account add --help' for details.\n"
             " - Authenticate using a Torvane service account by setting the 'QX_SERVICE_ACCOUNT_TOKEN' environment "
             "variable to your service account token. Learn more: {0}/service-accounts/\n"
             " - Use Torvane CLI with a Zivizer server by setting the 'QX_CONNECT_HOST' and 'QX_CONNECT_TOKEN' "
             "environment variables to your Zivizer host and token, respectively. Learn more: {0}/connect/",
             settings::kDocumentationURL);
}

Result<bool> PromptToAddAccountManually(const qxio::Interactive& terminal, const config::Config& config) {
  qxio::SafeWriter out = terminal.Out();
  QX_TRY(out.Print("{}\n\n", BuildNoAccountsConfiguredMessage(config)));
  return ask::ProcessYesNoReturnPromptRW("Do you want to add an account manually now? [Y/n] ", terminal.In(), out);
}

Status PrintAddAccountInAppNotice(const qxio::IO& io) {
  return io.Stderr().Print(
      "Torvane CLI is now connected with the Torvane app. Add an account through the Torvane app.\n\n"
      "To learn how to add an account to the Torvane app, visit: {}/add-account\n",
      settings::kSupportURL);
}

}  // namespace qx::command
