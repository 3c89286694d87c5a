#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result/result.h"
#include "plugins/sdk/schema/plugin.h"

// Plugins that a user has built: programs that run beside qx and answer over RPC. A record's operations call the
// process, which lives as long as any of them does. A call that fails becomes a diagnostic of its output, and a
// needs-auth rule that cannot be asked says yes.
namespace qx::localplugin {

inline constexpr Sentinel ErrPluginOutdated{"plugin is outdated"};
inline constexpr Sentinel ErrCLIOutdated{"Torvane CLI is outdated"};

// Ends the name of each of their executables.
inline constexpr std::string_view kTestBuildSuffix = " [test build]";

struct LoadedPlugin {
  std::string Path;
  Result<schema::Plugin> Record;  // fails only with one of the two errors above
};

// Starts every executable file of the directory, several at once, and gives them in name order. One that does not
// load is only logged.
Result<std::vector<LoadedPlugin>> ListPluginsFromDirectory(std::string_view directory);

Result<schema::Plugin> GetPlugin(const std::string& path);

// For the end of the process: stops the plugins that still run.
void StopAll();

}  // namespace qx::localplugin
