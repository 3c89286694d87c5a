#pragma once

#include <optional>
#include <string>
#include <vector>

#include "command/dependencies.h"
#include "peers/scim/client.h"
#include "state/config/account.h"

// From an account's provisioning settings to a client of its SCIM bridge.
namespace qx::command {

struct FilteredAccounts {
  std::string Filter;  // the account filter, or else the account last signed in to
  std::vector<config::AccountInformation> Matches;
};
Result<FilteredAccounts> CurrentAccounts(const Dependencies& deps);

// Nothing for an account without a provisioning token. References are resolved anew each time, and never stored.
Result<std::optional<scim::Client>> OptionalSCIMBridge(Dependencies& deps);

// For a user whom only the bridge can change.
Result<scim::Client> SCIMBridge(Dependencies& deps);

}  // namespace qx::command
