/*
 * Offers the desktop app integration before a command settles on an account. OfferAppIntegration
 * checks whether the question fits the situation, asks it, then opens the app's settings and polls
 * them until the integration is on. Declining is stored in the configuration, which keeps the
 * question from coming back.
 */
#include "base/os/env.h"
#include "base/os/process.h"
#include "command/account_mode/app_signin.h"
#include "command/configuration.h"
#include "core/features/features.h"
#include "core/service_account/token.h"
#include "core/settings/settings.h"
#include "peers/desktopapp/settings.h"
#include "state/ask/line.h"

namespace qx::command {
namespace {

constexpr time::Duration kPause = 1s;

bool isVSCExtension() {
  const std::string id = os::Getenv("QX_INTEGRATION_ID");
  return id == "VSC" || id == "JS";
}

// The terminal and configuration checks come first, so the app's settings are loaded only when the
// rest allows an offer. Settings that fail to load count as no offer, not as an error.
bool shouldOffer(const qxio::IO& io, const config::Config& config) {
  // The answer comes from standard input, so piped data would be taken for it.
  if (!io.IsOutputTTY() || !io.Stdin().IsTerminal()) return false;
  if (!features::IsFeatureEnabled(features::kAppIntegrationOffer) || config.GetDismissedSystemAuthPrompt() ||
      service_account::IsServiceAccountTokenSet() || isVSCExtension()) {
    return false;
  }
  const auto app = desktopsettings::Load();
  return app && !(*app)->GetSystemAuthEnabled() && (*app)->IsSystemAuthUserControlled();
}

Status openDeveloperSettings() {
  // In a session of its own, so that Ctrl-C here does not end the app.
  if (os::Process::Start({.Args = {"torvane", "torvane://settings/developers"}, .NewSession = true})) return {};
  return Fail(
      "It looks like you don't have the Torvane app installed, please install it from {} to enable the Torvane app "
      "integration.",
      settings::kDownloadPageURL);
}

// The instructions are written a pause before the app is opened, as its window may cover the
// terminal.
Status awaitIntegration(qxio::SafeWriter out) {
  QX_TRY(out.Write(
      "Unlock Torvane and select 'Integrate with Torvane CLI' in the Settings window that opens. To use Touch ID, "
      "Windows Hello, or another system authentication option with Torvane CLI, navigate to the Security tab and turn "
      "it on.\n"));
  time::SystemClock().Sleep(kPause);
  QX_TRY(openDeveloperSettings());

  // The settings are loaded anew about once a second, with no limit on the wait. A load that fails
  // ends it with that error.
  QX_TRY(out.Write("Waiting for setting to change. To cancel, enter Ctrl + C.\n"));
  while (!QX_TRY(desktopsettings::Load())->GetSystemAuthEnabled()) time::SystemClock().Sleep(kPause);
  return out.Write("All set! Let's 🚀\n");
}

}  // namespace

Status OfferAppIntegration(const Dependencies& deps) {
  const auto config = QX_TRY(config::Get());
  if (!shouldOffer(deps.IO(), *config)) return {};

  const bool accepted = QX_TRY(ask::ProcessYesNoOnly(
      "Would you like to turn on the Torvane app integration? This allows you to sign in to Torvane CLI using the "
      "Torvane app. [Y/n] ",
      true));
  if (!accepted) return config->SetDismissedSystemAuthPrompt(true);

  QX_TRY(awaitIntegration(deps.IO().Stdout()));
  // The configuration fetched above predates the change. Replacing it here, before
  // decideAccountMode calls config::Get, lets the same command go on with the new one.
  config::Set(QX_TRY(LoadConfig(deps.IO(), deps.Flags.ConfigDir)));
  return {};
}

}  // namespace qx::command
