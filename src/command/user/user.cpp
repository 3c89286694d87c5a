/*
 * Builds the 'user' command group out of its subcommands' registrars, and fetches the provisioning
 * details that confirming and provisioning both need.
 */
#include "command/user/user.h"

#include "core/errors/errors.h"
#include "velmo/api/account.h"
#include "velmo/velmo.h"

namespace qx::command {
namespace {

// Has the signature of a registrar, so that the nested recovery group can stand in RegisterUser's
// list next to the plain commands.
void registerRecovery(cli::Command& parent, Dependencies& deps) {
  AddGroup(parent, deps, {.Use = "recovery", .Short = "Manage user recovery in your Torvane account"},
           {RegisterUserRecoveryBegin});
}

}  // namespace

void RegisterUser(cli::Command& parent, Dependencies& deps) {
  AddGroup(parent, deps,
           {.Use = "user",
            .Aliases = {"users"},
            .Short = "Manage users within this Torvane account",
            .Long = "Manage users within this Torvane account."},
           {RegisterUserConfirm, RegisterUserProvision, RegisterUserSuspend, RegisterUserReactivate, RegisterUserList,
            RegisterUserGet, RegisterUserDelete, RegisterUserEdit, registerRecovery});
}

Result<model::ProvisioningAccountDetails> ProvisioningDetails(velmo::API& api) {
  auto details = api.Account().GetProvisioningAccountDetails({model::provision_attr::kDetails});
  // Only this error is reworded; other errors and the details themselves are returned as they
  // came. The address is built on the session's server URL, so it leads to the server in use.
  if (errors::Is(details, errors::kNoProvisionManagerGroup)) {
    return Fail(
        "Provision Managers group is required but not found. To create it go to this URL and follow the "
        "instructions:\n{}/settings/provisioning/cli",
        api.ServerURL());
  }
  return details;
}

}  // namespace qx::command
