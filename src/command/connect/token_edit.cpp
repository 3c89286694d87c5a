#include "command/connect/connect.h"
#include "command/connect/shared.h"
#include "command/names.h"
#include "terminal/usage/usage.h"
#include "terminal/validator/validator.h"
#include "velmo/api/service_account_tokens.h"

namespace qx::command {
namespace {

class connectTokenEditCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "edit", .Short = "Rename a Zivizer server token", .Long = "Rename a Zivizer server token."};
    cmd.Flags.Add("server", server_, "Only look for tokens for this Torvane Zivizer server.",
                  {.Names = names::kServer});
    cmd.Flags.Add("name", name_, "Change the token's name.");
    Bind(Arg(query_, {.Name = "token", .Names = names::kToken}));
  }

  Status Validate() override {
    if (name_.empty()) return usage::Errorf("Nothing to change. Use the '--name' option.");
    return validator::RequireQuery("<token>", query_);
  }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    const auto token = QX_TRY(FindConnectToken(*api, query_, server_));
    return api->ServiceAccountTokens().UpdateToken(token.IntegrationUUID, token.TokenInfo.ID, name_);
  }

 private:
  std::string query_;
  std::string server_;
  std::string name_;
};

}  // namespace

void RegisterConnectTokenEdit(cli::Command& parent, Dependencies& deps) { Add<connectTokenEditCommand>(parent, deps); }

}  // namespace qx::command
