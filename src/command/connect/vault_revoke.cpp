#include "command/connect/connect.h"
#include "command/connect/shared.h"
#include "command/names.h"
#include "secrets/search/vault.h"
#include "velmo/api/vaults.h"

namespace qx::command {
namespace {

class connectVaultRevokeCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "revoke",
                 .Short = "Revoke a Zivizer server's access to a vault",
                 .Long = "Revoke a Zivizer server's access to a vault."};
    cmd.Flags.Add("vault", vault_, "The `vault` to revoke a server's access to.",
                  {.Required = true, .Names = names::kVault});
    cmd.Flags.Add("server", server_, "The `server` to revoke access from.",
                  {.Required = true, .Names = names::kServer});
  }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    const auto server = QX_TRY(FindConnectServer(*api, server_.Value()));
    const auto user = QX_TRY(ConnectServerAsUser(*api, server));
    const auto vault = QX_TRY(search::OptionalVaultFromQueryEncrypted(*api, vault_.Value()));
    if (!vault) {
      return Fail("{} isn't a vault in this account. Specify the vault with its UUID or name.", Quote(vault_.Value()));
    }
    return api->Vaults().RemoveUserAccess(user, *vault);
  }

 private:
  flag::NonEmptyString vault_;
  flag::NonEmptyString server_;
};

}  // namespace

void RegisterConnectVaultRevoke(cli::Command& parent, Dependencies& deps) {
  Add<connectVaultRevokeCommand>(parent, deps);
}

}  // namespace qx::command
