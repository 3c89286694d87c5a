/*
 * Begins recovery for up to ten users with a single request. Validate checks the number of users
 * and each argument before a session is opened. Run then turns the queries into UUIDs and sends
 * them only when each user has been found and can be recovered, so one bad query stops the command
 * before recovery has begun for anyone.
 */
#include "command/names.h"
#include "command/query.h"
#include "command/user/user.h"
#include "secrets/search/people.h"
#include "terminal/usage/usage.h"
#include "velmo/api/users.h"
#include "velmo/velmo.h"

namespace qx::command {
namespace {

constexpr size_t kMaxUsers = 10;

constexpr char kExample[] = R"help(Begin recovery for two users by their IDs:

	qx user recovery begin K2V7NQE5WZHC3T6YDM4XRB7AFU P4JD6SXG2LBT5HWQ7CEYN3MRVI)help";

class userRecoveryBeginCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "begin",
                 .Short = "Begin recovery for users in your Torvane account",
                 .Long = "Begin recovery for users in your Torvane account.",
                 .Example = kExample};
    // Binds a list where the other user commands bind one query, and does not call
    // HandlePipedInput, so the users are named as arguments.
    Bind(Arg(queries_, {.Use = "[ { <email> | <name> | <userID> } ]", .Names = names::kUser}));
  }

  Status Validate() override {
    // Ten users still pass; an eleventh is refused.
    if (queries_.size() > kMaxUsers) {
      return usage::Errorf("You can only begin recovery for at most {} users with one command.", kMaxUsers);
    }
    for (const std::string& query : queries_) {
      QX_TRY(RequireTarget(query, "You must specify the users with their <userID>, <email> or <name>."));
    }
    return {};
  }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    std::vector<std::string> uuids;
    for (const std::string& query : queries_) {
      const auto user = QX_TRY(search::UserFromQuery(*api, query));
      if (!user.CanBeRecovered()) return Fail("cannot start recovery for user {}", query);
      // The list has one UUID per query, in the order of the arguments.
      uuids.push_back(user.UUID);
    }
    return api->Users().BeginRecovery(uuids);
  }

 private:
  std::vector<std::string> queries_;
};

}  // namespace

void RegisterUserRecoveryBegin(cli::Command& parent, Dependencies& deps) {
  Add<userRecoveryBeginCommand>(parent, deps);
}

}  // namespace qx::command
