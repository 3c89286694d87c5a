/*
 * Saves the token reference and SCIM URL of automated provisioning in the configuration of one
 * account. Validate looks at the form of the token, then Run signs in, narrows the accounts to
 * exactly one, stores both values and prints what was stored. The values are kept as typed and are
 * not resolved here, so a reference to a missing item is noticed only when it is used.
 */
#include "command/provisioning/bridge.h"
#include "command/provisioning/provisioning.h"
#include "secrets/refsyntax/reference.h"
#include "state/config/config.h"
#include "terminal/flag/text.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"help(Store the bearer token and the SCIM URL of automated provisioning in the
account's configuration, so that commands such as 'qx user provision' use them.

--token must be a qx:// secret reference. It is resolved each time it is needed,
so the token is never stored in plain text. --url takes a secret reference or a
plain URL.

Each account has its own settings.)help";

constexpr char kExample[] = R"help(Configure a token that is kept in an item, and the SCIM URL:

	qx provisioning configure --token qx://IT/SCIM/credential --url https://scim.example.org

From then on, provision users without further flags:

	qx user provision --name "Noor Hale" --email noor@example.org)help";

class provisioningConfigureCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "configure",
                 .Short = "Configure automated provisioning settings for the current account",
                 .Long = kHelp,
                 .Example = kExample};
    cmd.Flags.Add("token", token_, "The bearer token as a qx:// secret reference (e.g., qx://vault/item/field).",
                  {.Required = true});
    cmd.Flags.Add("url", url_, "The SCIM URL shown in the provisioning details page.", {.Required = true});
  }

  // Only the token is tested for the scheme, because the URL may be given either way.
  Status Validate() override {
    if (token_.Value().starts_with(refsyntax::kScheme)) return {};
    return Fail("token must be a qx:// secret reference (e.g., qx://vault/item/field)");
  }

  Status Run() override {
    // A failed sign-in ends the command here, before the configuration is read or changed.
    QX_TRY(deps_.InitSession());
    const auto [filter, accounts] = QX_TRY(CurrentAccounts(deps_));
    // None and several get separate errors, because the settings must go to a single account and
    // front() below needs one.
    if (accounts.empty()) return Fail("no account found for filter {}", filter);
    if (accounts.size() > 1) return Fail("multiple accounts configured for filter {}", filter);

    const config::AccountInformation& account = accounts.front();
    QX_TRY(config::SetAccountProvisioning(account.Shorthand, token_.Value(), url_.Value()),
           "failed to update account config");
    const std::string_view urlLabel = url_.Value().starts_with(refsyntax::kScheme) ? "URL reference" : "URL";
    return deps_.IO().Stdout().Print("Provisioning configured for account {}\nToken reference: {}\n{}: {}\n",
                                     account.Email, token_.Value(), urlLabel, url_.Value());
  }

 private:
  flag::NonEmptyString token_;
  flag::NonEmptyString url_;
};

}  // namespace

void RegisterProvisioningConfigure(cli::Command& parent, Dependencies& deps) {
  Add<provisioningConfigureCommand>(parent, deps);
}

}  // namespace qx::command
