/*
 * Looks up one vault by name or ID and prints its details. The target is a command argument or
 * comes from piped input, and the lookup returns the vault already decrypted, so it goes straight
 * to the printer.
 */
#include "command/query.h"
#include "command/vault/vault.h"
#include "secrets/search/vault.h"
#include "terminal/output/vault.h"
#include "terminal/qxio/printer.h"

namespace qx::command {
namespace {

constexpr char kExample[] = R"help(Get details for all vaults:

	qx vault list --format=json | qx vault get -

Get details for the vaults that a group has access to:

	qx vault list --group security --format=json | qx vault get -)help";

class vaultGetCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "get",
                 .Short = "Get details about a vault",
                 .Long = "Get details about a vault. Specify the vault by name or ID.\n\n" + PipedInputHelp("vault"),
                 .Example = kExample};
    Bind(Arg(query_, kVaultArg));
    HandlePipedInput(*this);
  }

  // Pairs the key "id" with query_ by reference. Because the type of self is deduced, the same
  // function can read a const command or fill a mutable one.
  static void Describe(auto& self, auto& field) { field("id", self.query_); }

  Status Validate() override { return RequireTargetOrPipe(deps_.IO(), query_, kVaultArgMissing); }

  Status Run() override {
    const auto api = QX_TRY(deps_.CachedSession());
    const auto vault = QX_TRY(search::VaultFromQuery(*api, query_));
    return deps_.Printer().Print(output::VaultFromLocal(vault));
  }

 private:
  std::string query_;
};

}  // namespace

void RegisterVaultGet(cli::Command& parent, Dependencies& deps) { Add<vaultGetCommand>(parent, deps); }

}  // namespace qx::command
