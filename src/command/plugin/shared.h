#pragma once

#include "command/dependencies.h"
#include "plugins/profiles/layers.h"
#include "plugins/registry/registry.h"

// The steps that the plugin commands have in common.
namespace qx::command {

// Starts the local plugins, which run until it and all that it gave out are gone.
registry::Registry NewPluginRegistry(const Dependencies& deps);

// Where the executable's profiles are, seen from the working directory.
Result<profiles::Location> ProfileLocation(const Dependencies& deps, const schema::Executable& executable);

// Warns about a shell that is not supported.
Status CheckCompatibility(const qxio::IO& io);
Status AssertExecutableIsInstalled(std::string_view command);

// Makes all later requests, those to the desktop app included, name the plugin.
Status SetPluginUserAgent(const registry::Plugin& plugin);

// Nothing for a built-in plugin.
void PrintLocalPluginWarning(const qxio::IO& io, const registry::Plugin& plugin);

// For an unfiltered writer: the name in bold, and a local plugin's mark in red.
std::string StyledName(const schema::Executable& executable);

// The command of the executable that the user picks.
Result<std::string> PromptWithPluginList(std::string_view message, const registry::Registry& plugins,
                                         const qxio::Interactive& terminal);

}  // namespace qx::command
