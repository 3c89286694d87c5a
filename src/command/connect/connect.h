#pragma once

#include "command/command.h"
#include "command/names.h"

namespace qx::command {

Registrar RegisterConnect;

Registrar RegisterConnectServerList;
Registrar RegisterConnectServerCreate;
Registrar RegisterConnectServerDelete;
Registrar RegisterConnectServerGet;
Registrar RegisterConnectServerEdit;

Registrar RegisterConnectTokenList;
Registrar RegisterConnectTokenCreate;
Registrar RegisterConnectTokenDelete;
Registrar RegisterConnectTokenEdit;

Registrar RegisterConnectVaultGrant;
Registrar RegisterConnectVaultRevoke;

Registrar RegisterConnectGroupGrant;
Registrar RegisterConnectGroupRevoke;

inline constexpr ArgOptions kConnectServerArg = {
    .Use = "[{ <serverName> | <serverID> | - }]", .Optional = true, .Names = names::kServer};

}  // namespace qx::command
