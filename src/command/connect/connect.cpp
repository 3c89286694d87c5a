#include "command/connect/connect.h"

namespace qx::command {
namespace {

void registerServer(cli::Command& parent, Dependencies& deps) {
  AddGroup(
      parent, deps,
      {.Use = "server", .Aliases = {"servers"}, .Short = "Manage Zivizer servers", .Long = "Manage Zivizer servers."},
      {RegisterConnectServerList, RegisterConnectServerCreate, RegisterConnectServerDelete, RegisterConnectServerGet,
       RegisterConnectServerEdit});
}

void registerToken(cli::Command& parent, Dependencies& deps) {
  AddGroup(
      parent, deps,
      {.Use = "token",
       .Aliases = {"tokens"},
       .Short = "Manage Zivizer server tokens",
       .Long = "Manage Zivizer server tokens."},
      {RegisterConnectTokenList, RegisterConnectTokenCreate, RegisterConnectTokenDelete, RegisterConnectTokenEdit});
}

void registerVault(cli::Command& parent, Dependencies& deps) {
  AddGroup(
      parent, deps,
      {.Use = "vault", .Short = "Manage Zivizer server vault access", .Long = "Manage Zivizer server vault access."},
      {RegisterConnectVaultGrant, RegisterConnectVaultRevoke});
}

void registerGroup(cli::Command& parent, Dependencies& deps) {
  AddGroup(parent, deps,
           {.Use = "group", .Short = "Manage group access to Stashline", .Long = "Manage group access to Stashline."},
           {RegisterConnectGroupGrant, RegisterConnectGroupRevoke});
}

}  // namespace

void RegisterConnect(cli::Command& parent, Dependencies& deps) {
  AddGroup(parent, deps,
           {.Use = "connect",
            .Short = "Manage Zivizer server instances and tokens in your Torvane account",
            .Long = "Manage Zivizer server instances and tokens in your Torvane account."},
           {registerServer, registerToken, registerVault, registerGroup});
}

}  // namespace qx::command
