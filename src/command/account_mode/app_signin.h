#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result/result.h"
#include "command/dependencies.h"
#include "peers/desktopapp/desktopapp.h"
#include "state/config/config.h"
#include "terminal/output/account.h"
#include "terminal/qxio/io.h"

// Signing in through the desktop app.
namespace qx::command {

output::PartialAccount PartialAccountFromApp(const desktopapp::Account& account);

// The user last signed in to from this terminal, else from any.
std::string LatestAppSigninUser(const config::Config& config);

// The app's accounts with that account ID, else that user ID, else that address. Without a filter, the latest user's
// account if there is just one, else all.
Result<std::vector<desktopapp::Account>> FilterSystemAuthAccounts(std::string_view filter, std::string_view latestUser);

// Has the app authorize this terminal for one of its accounts, which becomes the default.
Status SignInWithSystemAuth(const qxio::IO& io, std::string_view filter);

// The stored session of the account that the filter names, or of the default one. Without one, it signs in first.
Result<std::shared_ptr<desktopapp::AuthSource>> AppAuthSource(const qxio::IO& io, const config::Config& config,
                                                              std::string_view filter);

// Asks a user who has the app, once, whether to turn the integration on. After a yes it waits for that to happen, and
// replaces the process-wide configuration.
Status OfferAppIntegration(const Dependencies& deps);

}  // namespace qx::command
