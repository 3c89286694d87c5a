#pragma once

#include "command/command.h"

namespace qx::command {

Registrar RegisterItem;

Registrar RegisterItemCreate;
Registrar RegisterItemEdit;
Registrar RegisterItemGet;
Registrar RegisterItemDelete;
Registrar RegisterItemList;
Registrar RegisterItemTemplate;
Registrar RegisterItemShare;
Registrar RegisterItemMove;

Registrar RegisterItemTemplateList;
Registrar RegisterItemTemplateGet;

}  // namespace qx::command
