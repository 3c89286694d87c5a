#include "command/connect/connect.h"
#include "command/connect/shared.h"
#include "command/names.h"
#include "secrets/search/service_account.h"
#include "terminal/validator/validator.h"
#include "velmo/api/users.h"

namespace qx::command {
namespace {

class connectServerEditCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "edit",
                 .Short = "Rename a Zivizer server",
                 .Long = "Rename a Zivizer server. Specify the server by name or ID."};
    cmd.Flags.Add("name", name_, "Change the server's `name`.");
    Bind(Arg(query_, {.Use = "{ <serverName> | <serverID> }", .Names = names::kServer}));
  }

  Status Validate() override {
    QX_TRY(validator::RequireQuery("<name>", name_));
    return validator::RequireQuery("<server>", query_);
  }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    const auto server = QX_TRY(FindConnectServer(*api, query_));
    const auto user =
        QX_TRY(search::ServiceAccountFromQuery(*api, server.UUID, model::service_account_type::kConnect,
                                               {model::sa_user_attr::kGroups, model::sa_user_attr::kVaultAccess}));
    return api->Users().ChangeName({.UUID = server.UUID,
                                    .AttrVersion = user.AttrVersion,
                                    .State = user.State,
                                    .Type = user.Type,
                                    .FirstName = name_,
                                    .LastName = user.LastName,
                                    .Email = user.Email});
  }

 private:
  std::string query_;
  std::string name_;
};

}  // namespace

void RegisterConnectServerEdit(cli::Command& parent, Dependencies& deps) {
  Add<connectServerEditCommand>(parent, deps);
}

}  // namespace qx::command
