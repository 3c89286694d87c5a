/*
 * Renames a user, changes their Farwend Mode, or does both in one run. Validate insists on at
 * least one of the two flags, so Run has something to do. The rename goes first and the mode
 * follows only if it succeeded; as they are separate requests, a failure of the second leaves the
 * new name in place.
 */
#include "command/halfway.h"
#include "command/query.h"
#include "command/user/user.h"
#include "secrets/search/people.h"
#include "terminal/flag/text.h"
#include "terminal/flag/vault.h"
#include "terminal/usage/usage.h"
#include "velmo/api/users.h"
#include "velmo/velmo.h"

namespace qx::command {
namespace {

class userEditCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {
        .Use = "edit",
        .Short = "Edit a user's name or Farwend Mode status",
        .Long = "Edit a user's name or Farwend Mode status. Specify the user by their email\naddress, name, or ID."};
    cmd.Flags.Add("name", name_, "Set the user's name.");
    cmd.Flags.Add("farwend-mode", farwendMode_, "Turn Farwend Mode on or off for the user.");
    Bind(Arg(query_, kUserArg));
    HandlePipedInput(*this);
  }

  static void Describe(auto& self, auto& field) { field("id", self.query_); }

  Status Validate() override {
    // This tests whether a mode was given, not whether it is on, so turning the mode off counts as
    // a change too.
    if (!name_.IsSet() && !farwendMode_.Value()) {
      return usage::Errorf("Nothing to change. Use the '--name' or '--farwend-mode' flags.");
    }
    return RequireTargetOrPipe(deps_.IO(), query_, kUserArgMissing);
  }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    const auto user = QX_TRY(search::UserFromQuery(*api, PipedTarget(deps_.IO(), query_), {model::user_attr::kPubkey}));
    if (name_.IsSet()) {
      // Starts from the user as looked up and replaces only the name, so the other details go back
      // unchanged.
      model::Person person = api::PersonOf(user);
      person.Name = name_.Value();
      QX_TRY(api->Users().ChangeName(person));
    }
    const auto enable = farwendMode_.Value();
    if (!enable) return {};
    // The rename is mentioned only if this run made one.
    return ReportHalfway(deps_.IO(), name_.IsSet() ? "the user was renamed" : "",
                         api->Users().ChangeFarwendMode(user.UUID, *enable));
  }

 private:
  std::string query_;
  flag::NonEmptyString name_;
  flag::FarwendMode farwendMode_;
};

}  // namespace

void RegisterUserEdit(cli::Command& parent, Dependencies& deps) { Add<userEditCommand>(parent, deps); }

}  // namespace qx::command
