#include "command/connect/connect.h"
#include "command/connect/shared.h"
#include "command/names.h"
#include "core/errors/errors.h"
#include "velmo/api/object_data.h"

namespace qx::command {
namespace {

// Access that was never granted is as good as revoked.
Status unlessAbsent(const Status& removal, std::string_view failure) {
  if (removal.ok() || errors::Is(removal, errors::kNotFound)) return {};
  return errors::Wrap(removal.error(), failure);
}

class connectGroupRevokeCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "revoke",
                 .Short = "Revoke a group's access to manage Stashline",
                 .Long = "Revoke a group's access to manage Stashline."};
    cmd.Flags.Add("server", server_, "The `server` to revoke access to.", {.Names = names::kServer});
    cmd.Flags.Add("group", group_, "The `group` to revoke access from.", {.Required = true, .Names = names::kGroup});
    cmd.Flags.Add("all-servers", allServers_,
                  "Revoke access to all current and future servers in the authenticated account.");
  }

  Status Validate() override { return RequireOneOrAllServers(server_, allServers_); }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    const model::Group group = QX_TRY(FindConnectGroup(*api, group_.Value()));
    if (allServers_) {
      return unlessAbsent(api->ObjectData().RemoveObjectDataAccess(objects::kObjectTypeConnect, group),
                          "failed to RemoveObjectDataAccess");
    }
    const auto server = QX_TRY(FindConnectServer(*api, server_.Value()));
    return unlessAbsent(api->ObjectData().RemoveObjectDataForAccessor(objects::kObjectTypeConnect, server.UUID, group),
                        "failed to RemoveObjectDataForAccessor");
  }

 private:
  flag::NonEmptyString server_;
  flag::NonEmptyString group_;
  bool allServers_ = false;
};

}  // namespace

void RegisterConnectGroupRevoke(cli::Command& parent, Dependencies& deps) {
  Add<connectGroupRevokeCommand>(parent, deps);
}

}  // namespace qx::command
