#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result/result.h"

// What the process inherits.
namespace qx::os {

std::optional<std::string> LookupEnv(std::string_view name);
std::string Getenv(std::string_view name);  // empty when unset
std::vector<std::string> Environ();         // as "NAME=value"

// Only while no other thread runs.
Status Setenv(std::string_view name, std::string_view value);
void Unsetenv(std::string_view name);

Result<std::string> HomeDir();    // $HOME
Result<std::string> ConfigDir();  // $XDG_CONFIG_HOME, else ~/.config
Result<std::string> CacheDir();   // $XDG_CACHE_HOME, else ~/.cache
std::string TempDir();            // $TMPDIR, else /tmp
Result<std::string> WorkingDir();
Result<std::string> Executable();
Result<std::string> Hostname();

}  // namespace qx::os
