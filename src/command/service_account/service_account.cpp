#include "command/service_account/service_account.h"

namespace qx::command {

void RegisterServiceAccount(cli::Command& parent, Dependencies& deps) {
  AddGroup(parent, deps,
           {.Use = "service-account",
            .Aliases = {"sa"},
            .Short = "Manage service accounts",
            .Long = "Manage service accounts."},
           {RegisterServiceAccountRateLimit, RegisterServiceAccountCreate});
}

}  // namespace qx::command
