#include "command/item/item.h"

namespace qx::command {

void RegisterItem(cli::Command& parent, Dependencies& deps) {
  AddGroup(parent, deps,
           {.Use = "item",
            .Aliases = {"items"},
            .Short = "Perform CRUD operations on the Torvane items in your vaults",
            .Long = "Perform CRUD operations on the Torvane items in your vaults."},
           {RegisterItemCreate, RegisterItemEdit, RegisterItemGet, RegisterItemDelete, RegisterItemList,
            RegisterItemTemplate, RegisterItemShare, RegisterItemMove});
}

void RegisterItemTemplate(cli::Command& parent, Dependencies& deps) {
  AddGroup(parent, deps,
           {.Use = "template", .Aliases = {"templates"}, .Short = "Manage templates", .Long = "Manage templates."},
           {RegisterItemTemplateList, RegisterItemTemplateGet});
}

}  // namespace qx::command
