#include "command/connect/connect.h"
#include "command/connect/shared.h"
#include "command/names.h"
#include "secrets/search/vault.h"
#include "terminal/output/write.h"
#include "velmo/api/vaults.h"

namespace qx::command {
namespace {

class connectVaultGrantCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "grant",
                 .Short = "Grant a Zivizer server access to a vault",
                 .Long =
                     "Grant a Zivizer server access to a vault.\n\n"
                     "A Zivizer server can't be granted access to your Personal, Private, or Employee\nvault."};
    cmd.Flags.Add("vault", vault_, "The vault to grant access to.", {.Required = true, .Names = names::kVault});
    cmd.Flags.Add("server", server_, "The server to be granted access.", {.Required = true, .Names = names::kServer});
  }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    const auto server = QX_TRY(FindConnectServer(*api, server_.Value()));
    const auto user = QX_TRY(ConnectServerAsUser(*api, server));
    const auto vault = QX_TRY(search::VaultFromQuery(*api, vault_.Value()));
    QX_TRY(api->Vaults().AddUserAccess(user, vault, kConnectServerACL));

    qxio::SafeWriter out = deps_.IO().Stdout();
    return output::Writeln(out, deps_.Flags.Encoding,
                           fmt::format("Zivizer server {} ({}) has been successfully granted access to vault {} ({}).",
                                       server.Name, server.UUID, vault.Attrs.Name, vault.UUID));
  }

 private:
  flag::NonEmptyString vault_;
  flag::NonEmptyString server_;
};

}  // namespace

void RegisterConnectVaultGrant(cli::Command& parent, Dependencies& deps) {
  Add<connectVaultGrantCommand>(parent, deps);
}

}  // namespace qx::command
