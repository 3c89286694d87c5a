#include "command/account/account.h"

namespace qx::command {

void RegisterAccount(cli::Command& parent, Dependencies& deps) {
  AddGroup(parent, deps,
           {.Use = "account",
            .Aliases = {"accounts"},
            .Short = "Manage your locally configured Torvane accounts",
            .Long = "Manage your locally configured Torvane accounts."},
           {RegisterAccountAdd, RegisterAccountGet, RegisterAccountForget, RegisterAccountList, RegisterAccountUse});
}

}  // namespace qx::command
