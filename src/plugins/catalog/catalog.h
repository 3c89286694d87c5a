#pragma once

#include <string_view>
#include <vector>

#include "plugins/sdk/schema/plugin.h"

// The built-in plugins. Each is built when it is first asked for and then lasts as long as the process; a few read the
// environment at that moment. Safe from any thread.
namespace qx::catalog {

// In alphabetical order of their ids.
std::vector<const schema::Plugin*> All();

// These build only the plugin that they find. They compare exactly, and give null when there is none.
const schema::Plugin* Find(std::string_view name);
const schema::Plugin* FindByCommand(std::string_view command);

}  // namespace qx::catalog
