/*
 * Builds the "provisioning" command group, which holds "configure" and a nested "google" group
 * with "sync".
 */
#include "command/provisioning/provisioning.h"

namespace qx::command {
namespace {

// This has the signature of a Registrar, so the outer group can list it beside the single commands
// although it adds a whole group.
void registerGoogle(cli::Command& parent, Dependencies& deps) {
  AddGroup(parent, deps,
           {.Use = "google",
            .Short = "Manage Google Workspace provisioning for your Torvane account",
            .Long = "Manage Google Workspace provisioning for your Torvane account."},
           {RegisterProvisioningSync});
}

}  // namespace

void RegisterProvisioning(cli::Command& parent, Dependencies& deps) {
  AddGroup(parent, deps,
           {.Use = "provisioning",
            .Short = "Manage provisioning integration settings",
            .Long = "Manage provisioning integration settings for the current account."},
           {RegisterProvisioningConfigure, registerGoogle});
}

}  // namespace qx::command
