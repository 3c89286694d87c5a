#include "command/ssh/ssh.h"

namespace qx::command {

void RegisterSSH(cli::Command& parent, Dependencies& deps) {
  AddGroup(parent, deps, {.Use = "ssh", .Short = "Manage SSH keys", .Long = "Manage SSH keys."}, {RegisterSSHGenerate});
}

}  // namespace qx::command
