
#include "base/list/list.h"
#include "base/text/strings.h"
#include "command/group/group.h"
#include "command/halfway.h"
#include "command/query.h"
#include "secrets/search/people.h"
#include "terminal/flag/text.h"
#include "terminal/output/group.h"
#include "terminal/usage/usage.h"
#include "velmo/api/groups.h"
#include "velmo/velmo.h"

namespace qx::command {
namespace {

class permissionsFlag final : public cli::Value {
 public:
  Status Set(std::string_view text) override {
    if (text::Contains(text, ',')) {
      return usage::Errorf(
          "No permissions changed. You can only add one permission at a time. Run the command again to add additional "
          "permissions. Support for multiple permissions will be added in a future release.");
    }
    const auto known = output::GroupPermissions();
    const auto* found = list::FindIf(known, [&](const auto& entry) { return entry.Word == text; });
    if (found == nullptr) return usage::Errorf("{} isn't a recognized group permission.", Quote(text));
    if (found->Mask != model::kPermissionProvisionPeople) {
      return usage::Errorf("You cannot add the {} permission with qx at this time.", Quote(text));
    }
    permission_ = *found;
    return {};
  }
  std::string String() const override { return std::string(permission_.Word); }
  std::string_view Type() const override { return "string"; }

  // Zero until the flag is given.
  uint64_t Mask() const { return permission_.Mask; }

 private:
  output::GroupPermission permission_{};
};

class groupEditCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "edit",
                 .Short = "Edit a group's name or description",
                 .Long = "Edit a group's name or description. Specify the group to edit by its name or ID."};
    cmd.Flags.Add("name", name_, "Change the group's `name`.");
    cmd.Flags.Add("description", description_, "Change the group's `description`.");
    cmd.Flags.Add("add-permissions", permissionsToAdd_, "Add `permissions` to the group.", {.Hidden = true});
    Bind(Arg(query_, kGroupArg));
    HandlePipedInput(*this);
  }

  static void Describe(auto& self, auto& field) { field("id", self.query_); }

  Status Validate() override {
    QX_TRY(RequireTargetOrPipe(
        deps_.IO(), query_,
        "You must specify the group with either the <groupID> or <groupName> argument or as piped input."));
    if (!changesAttributes() && !changesPermissions()) {
      return usage::Errorf("Nothing to change. Use the '--description' or '--name' options.");
    }
    return {};
  }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    auto group = QX_TRY(search::GroupFromQuery(*api, PipedTarget(deps_.IO(), query_)));
    if (!name_.empty()) group.Name = name_;
    if (description_.IsSet()) group.Desc = description_.Value();
    group.Permissions |= permissionsToAdd_.Mask();

    if (changesAttributes()) QX_TRY(api->Groups().UpdateAttributes(group));
    if (!changesPermissions()) return {};
    return ReportHalfway(deps_.IO(), changesAttributes() ? "the group's name or description was changed" : "",
                         api->Groups().UpdatePermissions(group));
  }

 private:
  bool changesAttributes() const { return !name_.empty() || description_.IsSet(); }
  bool changesPermissions() const { return permissionsToAdd_.Mask() != 0; }

  std::string query_;
  std::string name_;
  flag::StringFlag description_;
  permissionsFlag permissionsToAdd_;
};

}  // namespace

void RegisterGroupEdit(cli::Command& parent, Dependencies& deps) { Add<groupEditCommand>(parent, deps); }

}  // namespace qx::command
