#include "command/connect/connect.h"
#include "command/connect/shared.h"
#include "command/names.h"
#include "command/query.h"
#include "terminal/input/aliases.h"
#include "velmo/api/service_account_tokens.h"

namespace qx::command {
namespace {

constexpr std::string_view kRevoked = "R";

class connectTokenDeleteCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "delete",
                 .Aliases = input::CommandAliases("delete"),
                 .Short = "Revoke a token for a Zivizer server",
                 .Long = "Revoke a token for a Zivizer server."};
    cmd.Flags.Add("server", server_, "Only look for tokens for this Torvane Zivizer server.",
                  {.Names = names::kServer});
    Bind(Arg(query_, {.Name = "token", .Optional = true, .Names = names::kToken}));
    HandlePipedInput(*this);
  }

  static void Describe(auto& self, auto& field) {
    field("id", self.query_);
    field("integration_id", self.server_);
  }

  Status Validate() override {
    return RequireTarget(deps_.IO(), query_, "You must specify the token with the <token> argument or as piped input.");
  }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    const auto token = QX_TRY(FindConnectToken(*api, query_, server_));
    if (token.State == kRevoked) return {};
    return api->ServiceAccountTokens().RevokeToken(token.IntegrationUUID, token.TokenInfo.ID);
  }

 private:
  std::string query_;
  std::string server_;
};

}  // namespace

void RegisterConnectTokenDelete(cli::Command& parent, Dependencies& deps) {
  Add<connectTokenDeleteCommand>(parent, deps);
}

}  // namespace qx::command
