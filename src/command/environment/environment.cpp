/*
 * Builds the `environment` branch of the command tree. RegisterEnvironment adds the group to its
 * parent and hands over the registrars of its subcommands; one of them, registerSecret, adds the
 * nested `secret` group in the same way. The dependencies pass down by reference through both.
 */
#include "command/environment/environment.h"

#include "core/settings/settings.h"

namespace qx::command {
namespace {

// A format string: fmt::format fills its {} with the documentation URL. A literal brace added here
// must be doubled, unlike in kSecretHelp, which is used as it is.
constexpr char kHelp[] = R"help(Manage your Torvane Environments and their secrets.

An Environment holds the environment secrets of a project, apart from the items
in your vaults. Make one for each project or stage of development, and load it
with 'qx run --environment'.

Learn more: {}/environments/)help";

constexpr char kSecretHelp[] = R"help(Manage the secrets in a Torvane Environment

Secrets are addressed by name. Concealed secrets' values are withheld
unless you pass the '--reveal' flag.)help";

// Has a Registrar's signature, so that it can stand in the list beside the leaf commands.
void registerSecret(cli::Command& parent, Dependencies& deps) {
  AddGroup(parent, deps,
           {.Use = "secret",
            .Aliases = {"secrets", "variable", "variables"},
            .Short = "Manage the secrets in a Torvane Environment",
            .Long = kSecretHelp},
           {RegisterEnvironmentSecretCreate, RegisterEnvironmentSecretGet, RegisterEnvironmentSecretList,
            RegisterEnvironmentSecretEdit, RegisterEnvironmentSecretDelete});
}

}  // namespace

void RegisterEnvironment(cli::Command& parent, Dependencies& deps) {
  AddGroup(parent, deps,
           {.Use = "environment",
            .Aliases = {"environments"},
            .Short = "Manage your Torvane Environments and their secrets",
            .Long = fmt::format(kHelp, settings::kDocumentationURL)},
           {RegisterEnvironmentCreate, RegisterEnvironmentGet, RegisterEnvironmentList, RegisterEnvironmentEdit,
            RegisterEnvironmentDelete, RegisterEnvironmentRead, registerSecret});
}

}  // namespace qx::command
