#include "command/plugin/plugin.h"

#include "core/settings/settings.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"(Manage your shell plugin configurations.

Shell plugins authenticate third-party CLIs securely with Torvane, so that
you don't have to keep their credentials in plaintext.

Once you've configured a plugin, Torvane CLI asks you to authenticate the
third-party CLI with your fingerprint or another system authentication
option.

Learn more: {}/docs/cli/shell-plugins)";

}  // namespace

void RegisterPlugin(cli::Command& parent, Dependencies& deps) {
  AddGroup(parent, deps,
           {.Use = "plugin",
            .Short = "Manage the shell plugins you use to authenticate third-party CLIs",
            .Long = fmt::format(kHelp, settings::kDocumentationURL)},
           {RegisterPluginInspect, RegisterPluginRun, RegisterPluginClear, RegisterPluginCredential, RegisterPluginList,
            RegisterPluginInit});
}

}  // namespace qx::command
