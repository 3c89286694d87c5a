#include "command/connect/connect.h"
#include "command/names.h"
#include "secrets/search/service_account.h"
#include "terminal/input/aliases.h"
#include "terminal/qxio/printer.h"
#include "velmo/api/account.h"

namespace qx::command {
namespace {

class connectTokenListCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "list",
                 .Aliases = input::CommandAliases("list"),
                 .Short = "Get a list of tokens",
                 .Long =
                     "List tokens for Zivizer servers.\n\nReturns both active and revoked tokens.\n\n"
                     "The integrationId is the ID of the Zivizer server the token belongs to."};
    cmd.Flags.Add("server", server_, "Only list tokens for this Zivizer `server`.", {.Names = names::kServer});
  }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    const auto found = QX_TRY(search::TokensFromQuery(*api, "", server_));
    const model::Account account = QX_TRY(api->Account().GetInfo({model::account_attr::kTier}));

    std::vector<output::PartialConnectToken> tokens;
    tokens.reserve(found.size());
    for (const output::TokenLookup& token : found) {
      tokens.push_back(output::PartialConnectTokenFromLookup(account.AccountType(), token));
    }
    return deps_.Printer().PrintList(tokens);
  }

 private:
  std::string server_;
};

}  // namespace

void RegisterConnectTokenList(cli::Command& parent, Dependencies& deps) { Add<connectTokenListCommand>(parent, deps); }

}  // namespace qx::command
