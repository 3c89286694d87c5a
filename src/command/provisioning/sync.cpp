/*
 * Asks the provisioning service to start a Google Workspace sync, acting as a service account. Run
 * checks for the account's token, opens a session, settles the service's address, fetches the
 * integration's secret and sends the request with it. Each step needs the one before, and the
 * first failure ends the command. Success means that the request was accepted, not that the sync
 * has finished.
 */
#include "base/log/log.h"
#include "base/os/env.h"
#include "base/text/unicode.h"
#include "command/provisioning/provisioning.h"
#include "core/errors/errors.h"
#include "core/service_account/token.h"
#include "core/settings/settings.h"
#include "core/uuid/uuid.h"
#include "peers/provisioning/client.h"
#include "peers/user_agent.h"
#include "terminal/usage/usage.h"
#include "velmo/api/google_provisioning.h"
#include "velmo/velmo.h"

namespace qx::command {
namespace {

// Limits the request that starts the sync, not the sync itself, which goes on in the background.
constexpr time::Duration kTimeout = 60s;

constexpr char kHelp[] = R"help(Start a sync that updates your Torvane account with the selected Google
Workspace groups and their members. The sync continues in the background.

The command signs in as the service account that was created during the Google
Workspace setup. Give its token in QX_SERVICE_ACCOUNT_TOKEN.

It is meant to run on a schedule, such as the cloud job made during setup, but
you can also run it by hand. It exits with a non-zero code when the sync did not
start; --debug shows details for troubleshooting.)help";

constexpr char kExample[] = R"help(Run one sync:

	qx provisioning google sync --integration k2v7nqe5wzhc3t6ydm4xrb7afu)help";

// Three kinds of failure get a message of their own, telling the user what is missing on the
// account. Anything else is wrapped with a note on what was being read.
Error credentialError(const Error& error) {
  if (errors::Is(error, errors::kUnsupported)) {
    return Fail("Google Workspace Hosted Provisioning is not enabled for this account.");
  }
  if (errors::Is(error, errors::kForbidden)) {
    return Fail(
        "This service account doesn't have sync access to the Google Workspace Hosted Provisioning credential. Re-run "
        "the Google Workspace setup on {} to create a service account with access.",
        settings::kWebSite);
  }
  if (errors::Is(error, errors::kNotFound)) {
    return Fail("No Google Workspace Hosted Provisioning credential is configured for this account.");
  }
  return errors::Wrap(error, "failed to read the Google Workspace Hosted Provisioning credential");
}

// The environment variable wins over the address derived from the session's server, and is used
// exactly as given. An empty variable counts as unset.
Result<std::string> serviceURL(const velmo::API& api) {
  std::string chosen = os::Getenv("QX_PROVISIONING_SERVICE_URL");
  if (!chosen.empty()) return chosen;
  return provisioning::ServiceURLForServer(api.ServerURL());
}

class provisioningSyncCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "sync",
                 .Short = "Sync selected Google Workspace groups with Torvane",
                 .Long = kHelp,
                 .Example = kExample};
    cmd.Flags.Add("integration", integration_,
                  "`UUID` of the Google Workspace integration to sync. Required. Shown during Google Workspace setup.",
                  {.Required = true});
  }

  Status Validate() override {
    // Lower case is used for this check alone, so an ID typed in capitals is accepted too. The
    // member keeps the text as the user typed it, and Run passes that on.
    if (uuid::GetFormat(text::ToLower(integration_)) != uuid::Format::kNone) return {};
    return usage::Errorf("must pass a valid integration UUID to --integration");
  }

  Status Run() override {
    // Tested before the session is opened, so that the command does not go on to sign in without a
    // service account token.
    if (!service_account::IsServiceAccountTokenSet()) {
      return Fail(
          "QX_SERVICE_ACCOUNT_TOKEN is not set. qx provisioning google sync must be run as a Torvane service account.");
    }
    const auto api = QX_TRY(errors::OrWrap(deps_.InitSession(), errors::ErrorType::kServer,
                                           "failed to authenticate with the Torvane service account token"));
    log::Debug("provisioning sync: authenticated service account");

    const std::string url = QX_TRY(serviceURL(*api));
    log::Debug("provisioning sync: using Provisioning Service at " + url);

    // The result is kept instead of being unwrapped with QX_TRY, because its error must first pass
    // through credentialError.
    const Result<std::string> secret = api->GoogleProvisioning().GetApiSecret(integration_);
    if (!secret) return credentialError(secret.error());
    // The debug lines carry the address, the integration ID and a duration. The secret must stay
    // out of them.
    log::Debug("provisioning sync: fetched and decrypted the credential for integration " + integration_);

    const provisioning::Client service(url, {.UserAgent = peers::UserAgent()});
    // Started after the secret has been fetched, so the logged time covers the trigger request and
    // not the sign-in.
    const time::Stopwatch stopwatch;
    // The timeout is set on this call's own context, so the earlier steps do not use up any of its
    // 60 seconds.
    QX_TRY(service.TriggerGoogleReconciliation(task::Context().WithTimeout(kTimeout), *secret));
    log::Debug("provisioning sync: reconciliation accepted after " + time::FormatDuration(stopwatch.Elapsed()));
    return deps_.IO().Stdout().Print("Sync started for integration {}\n", integration_);
  }

 private:
  std::string integration_;
};

}  // namespace

void RegisterProvisioningSync(cli::Command& parent, Dependencies& deps) { Add<provisioningSyncCommand>(parent, deps); }

}  // namespace qx::command
