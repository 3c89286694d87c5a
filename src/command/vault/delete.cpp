/*
 * Deletes the one vault that a name or ID resolves to. The target comes from the argument or from
 * piped input, Validate checks it, and Run looks it up and deletes it at once, printing nothing
 * itself.
 */
#include "command/query.h"
#include "command/vault/vault.h"
#include "secrets/search/vault.h"
#include "terminal/input/aliases.h"
#include "velmo/api/vaults.h"
#include "velmo/velmo.h"

namespace qx::command {
namespace {

class vaultDeleteCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "delete",
                 .Aliases = input::CommandAliases("delete"),
                 .Short = "Remove a vault",
                 .Long = "Remove a vault. Specify the vault to delete by name or ID."};
    Bind(Arg(query_, kVaultArg));
    HandlePipedInput(*this);
  }

  static void Describe(auto& self, auto& field) { field("id", self.query_); }

  Status Validate() override { return RequireTarget(deps_.IO(), query_, kVaultArgMissing); }

  Status Run() override {
    const auto api = QX_TRY(deps_.CachedSession());
    // Delete accepts the record as looked up, so unlike the get command this one needs no
    // decrypted vault.
    const auto vault = QX_TRY(search::VaultFromQueryEncrypted(*api, query_));
    return api->Vaults().Delete(vault);
  }

 private:
  std::string query_;
};

}  // namespace

void RegisterVaultDelete(cli::Command& parent, Dependencies& deps) { Add<vaultDeleteCommand>(parent, deps); }

}  // namespace qx::command
