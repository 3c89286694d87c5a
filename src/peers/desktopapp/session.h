#pragma once

#include <memory>
#include <string_view>

#include "peers/desktopapp/ipc/connection.h"
#include "records/model/session.h"

// Private to this package.
namespace qx::desktopapp {

// Opens a session for an unlocked account, in the way that the app has chosen, and stores it. With force2FA the app
// does not vouch for this device.
Result<std::shared_ptr<model::Session>> OpenSession(ipc::Connection& app, const proto::NmFullAccountDetails& account,
                                                    bool force2FA);

// Fails with ErrNotSignedIn when there is none that can still be used.
Result<std::shared_ptr<model::Session>> StoredSession(const proto::NmFullAccountDetails& account);

}  // namespace qx::desktopapp
