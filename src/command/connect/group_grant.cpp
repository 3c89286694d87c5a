#include "command/connect/connect.h"
#include "command/connect/shared.h"
#include "command/names.h"
#include "velmo/api/object_data.h"

namespace qx::command {
namespace {

class connectGroupGrantCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {
        .Use = "grant",
        .Short = "Grant a group access to manage Stashline",
        .Long =
            "Grant a group access to manage Stashline.\n\n"
            "With '--all-servers' in place of a server, the group is added to the list of\nStashline managers."};
    cmd.Flags.Add("server", server_, "The `server` to grant access to.", {.Names = names::kServer});
    cmd.Flags.Add("group", group_, "The `group` to receive access.", {.Required = true, .Names = names::kGroup});
    cmd.Flags.Add("all-servers", allServers_,
                  "Grant access to all current and future servers in the authenticated account.");
  }

  Status Validate() override { return RequireOneOrAllServers(server_, allServers_); }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    const model::Group group = QX_TRY(FindConnectGroup(*api, group_.Value()));
    if (!allServers_) return grantOne(*api, group);
    QX_TRY(api->ObjectData().AddObjectDataAccess(objects::kObjectTypeConnect, objects::kScopeManage, &group),
           "failed to CreateConnectObjectDataAccess");
    return {};
  }

 private:
  Status grantOne(velmo::API& api, const model::Group& group) const {
    const auto server = QX_TRY(FindConnectServer(api, server_.Value()));
    const std::vector<std::string> rights = {std::string(objects::kVaultAccessEdit), std::string(objects::kTokenCreate),
                                             std::string(objects::kTokenDelete)};
    const auto granted =
        api.ObjectData().AddSomeObjectDataAccess(objects::kObjectTypeConnect, server.UUID, group, rights);
    if (granted) return {};
    if (!granted.error().Is(api::ErrObjectDataAccessNotDefined)) {
      return Fail("failed to CreateConnectObjectDataAccess: {}", granted.error());
    }
    return Fail(
        "Couldn't grant access to the Zivizer server (id: {}) due to a configuration error.\nTo fix this issue:\n"
        "1. Grant access to the Account 'Owners' group:\n\tqx connect group grant --group Owners --all-servers\n"
        "2. Before trying again, delete and recreate the {} Zivizer server instance.\n",
        server.UUID, Quote(server_.Value()));
  }

  flag::NonEmptyString server_;
  flag::NonEmptyString group_;
  bool allServers_ = false;
};

}  // namespace

void RegisterConnectGroupGrant(cli::Command& parent, Dependencies& deps) {
  Add<connectGroupGrantCommand>(parent, deps);
}

}  // namespace qx::command
