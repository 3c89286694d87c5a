#include "command/root/commands.h"

#include "command/account/account.h"
#include "command/completion/completion.h"
#include "command/connect/connect.h"
#include "command/daemon/daemon.h"
#include "command/document/document.h"
#include "command/environment/environment.h"
#include "command/events_api/events_api.h"
#include "command/group/group.h"
#include "command/item/item.h"
#include "command/plugin/plugin.h"
#include "command/provisioning/provisioning.h"
#include "command/references/commands.h"
#include "command/request/request.h"
#include "command/root/help.h"
#include "command/service_account/service_account.h"
#include "command/signin/commands.h"
#include "command/ssh/ssh.h"
#include "command/update/update.h"
#include "command/user/user.h"
#include "command/vault/vault.h"

namespace qx::command {

void RegisterCommands(cli::Command& root, Dependencies& deps) {
  RegisterDaemon(root, deps);
  RegisterSignin(root, deps);
  RegisterUpdate(root, deps);
  RegisterCompletion(root, deps);
  RegisterSignout(root, deps);
  RegisterWhoami(root, deps);
  RegisterVault(root, deps);
  RegisterItem(root, deps);
  RegisterDocument(root, deps);
  RegisterUser(root, deps);
  RegisterAccount(root, deps);
  RegisterGroup(root, deps);
  RegisterEventsAPI(root, deps);
  RegisterProvisioning(root, deps);
  RegisterEnv(root, deps);
  RegisterInject(root, deps);
  RegisterRead(root, deps);
  RegisterRun(root, deps);
  RegisterEnvironment(root, deps);
  RegisterConnect(root, deps);
  RegisterRequest(root, deps);
  RegisterPlugin(root, deps);
  RegisterSSH(root, deps);
  RegisterServiceAccount(root, deps);
  RegisterHelp(root, deps);
}

}  // namespace qx::command
