#include "command/root/commands.h"

#include "command/completion/completion.h"
#include "command/daemon/daemon.h"
#include "command/root/help.h"

namespace qx::command {

void RegisterCommands(cli::Command& root, Dependencies& deps) {
  RegisterDaemon(root, deps);
  RegisterCompletion(root, deps);
  RegisterHelp(root, deps);
}

}  // namespace qx::command
