// A proxy in front of the service gives qx replies from before a rename: the group Engineering and the person Pat Lee
// were renamed away, and a new group and person took their old names. A command by that name acts on the new ones or
// fails before it changes anything, naming the name; and a person's or group's record from before a change is refused
// once anything newer of it was seen, by the cache daemon or by the process itself.

#include "base/text/strings.h"
#include "e2e/harness.h"

namespace qx::e2e {
namespace {

using sandbox::Fault;

constexpr char kAccount[] = "GET /api/v3/account";
constexpr char kUsers[] = "GET /api/v2/users";

class PeopleNames : public QxTest {
 protected:
  void SetUp() override {
    SignIn();
    Box().Seed.AddProvisionManagers(Box().Owner);
  }

  sandbox::Member AddPerson(std::string_view name, std::string_view email, std::string_view state = "A") {
    return Box().Seed.AddUserInState(name, email, state, "R", Box().Robot.Keyset);
  }

  // The last reply of the route, once the command has asked it.
  sandbox::Response Recorded(const Args& command, const std::string& route) {
    Ok(command);
    const std::vector<sandbox::Response> replies = HTTP().Replies(route);
    EXPECT_FALSE(replies.empty()) << route;
    return replies.empty() ? sandbox::Response() : replies.back();
  }

  // What a refused command must leave as it was: each person's state and version, each group's name, state, version and
  // members, and the access to each vault.
  std::string Service() {
    const auto state = Box().Service.Lock();
    std::string shown;
    for (const auto& [id, user] : state->Users) {
      shown += fmt::format("{}:{}/{}/{} ", id, user.Record.FullName(), user.Record.State, user.Record.AttrVersion);
    }
    for (const auto& [id, group] : state->Groups) {
      shown += fmt::format("{}:{}/{}/{}/{} ", id, group.Name, group.State, group.AttrVersion, group.Memberships.size());
    }
    for (const auto& [id, vault] : state->Vaults) {
      shown += fmt::format("{}:{}/{} ", id, vault.AccessVersion, vault.Record.Access.size());
    }
    return shown;
  }

  // Given those replies, the command fails with that message, prints nothing and changes nothing.
  void ExpectRefused(const Args& command, const std::vector<sandbox::Fault>& faults, std::string_view message) {
    HTTP().ClearFaults();
    for (const sandbox::Fault& fault : faults) HTTP().Inject(fault);
    const std::string service = Service();
    const Outcome outcome = Qx(command);
    HTTP().ClearFaults();
    EXPECT_TRUE(Failed(outcome, message)) << outcome;
    EXPECT_EQ(outcome.Out, "");
    EXPECT_EQ(Service(), service);
  }
};

TEST_F(PeopleNames, ACommandByANameFromBeforeARenameActsOnNobodyElse) {
  const std::string production = Box().Production.UUID;
  const sandbox::Accessor engineering = Box().Seed.AddGroup("Engineering");
  const sandbox::Member pat = AddPerson("Pat Lee", "pat@example.org");
  const sandbox::Member sam = AddPerson("Sam Roe", "sam@example.org", "S");
  const sandbox::Member jo = AddPerson("Jo Park", "jo@example.org", "P");
  const sandbox::Member cy = AddPerson("Cy Lane", "cy@example.org");
  Box().Seed.Grant(Box().Production, engineering, sandbox::kRead);
  Box().Seed.Grant(Box().Production, pat, sandbox::kRead);
  Box().Seed.Join(engineering, cy);
  Ok({"connect", "server", "create", "Dev"});

  // Before: the account's listing of groups and of people, and the people's listing by an address.
  const sandbox::Response groups = Recorded({"group", "get", "Engineering"}, kAccount);
  const sandbox::Response people = Recorded({"user", "get", "Pat Lee"}, kAccount);
  const sandbox::Response byAddress = Recorded({"user", "get", "pat@example.org"}, kUsers);

  Ok({"group", "edit", "Engineering", "--name", "Contractors"});
  Box().Seed.AddGroup("Engineering");
  for (const auto& [from, to] : {std::pair{"Pat Lee", "Old Pat"}, {"Sam Roe", "Old Sam"}, {"Jo Park", "Old Jo"}}) {
    Ok({"user", "edit", from, "--name", to});
  }
  const sandbox::Member newPat = AddPerson("Pat Lee", "new-pat@example.org");
  AddPerson("Sam Roe", "new-sam@example.org", "S");
  AddPerson("Jo Park", "new-jo@example.org", "P");
  // The address moves too: the person who had it has another, and a new person has it.
  Box().Service.Lock()->Users.at(pat.UUID).Record.Email = "old-pat@example.org";
  AddPerson("Pat Address", "pat@example.org");

  const Fault groupsBefore = {.Route = kAccount, .Reply = groups, .Times = Fault::kAlways};
  const Fault peopleBefore = {.Route = kAccount, .Reply = people, .Times = Fault::kAlways};
  const Fault addressBefore = {.Route = kUsers, .Reply = byAddress, .Times = Fault::kAlways};
  const std::string group = R"(found as "Engineering", with a group that "Engineering" does not name)";
  const auto person = [](std::string_view name) {
    return fmt::format(R"(found as "{}", with a user that "{}" does not name)", name, name);
  };
  struct Case {
    Args Command;
    std::vector<Fault> Faults;
    std::string Message;
  };
  const std::vector<Case> cases = {
      {{"vault", "group", "grant", "--vault", production, "--group", "Engineering", "--permissions", "allow_editing"},
       {groupsBefore},
       group},
      {{"vault", "group", "revoke", "--vault", production, "--group", "Engineering"}, {groupsBefore}, group},
      {{"group", "get", "Engineering"}, {groupsBefore}, group},
      {{"group", "edit", "Engineering", "--description", "Moved"}, {groupsBefore}, group},
      {{"group", "user", "grant", "--group", "Engineering", "--user", Box().Robot.UUID}, {groupsBefore}, group},
      {{"group", "user", "revoke", "--group", "Engineering", "--user", cy.UUID}, {groupsBefore}, group},
      {{"vault", "user", "grant", "--vault", production, "--user", "Pat Lee", "--permissions", "allow_editing"},
       {peopleBefore},
       person("Pat Lee")},
      {{"vault", "user", "revoke", "--vault", production, "--user", "Pat Lee"}, {peopleBefore}, person("Pat Lee")},
      {{"vault", "user", "grant", "--vault", production, "--user", "pat@example.org", "--permissions", "allow_viewing"},
       {addressBefore},
       person("pat@example.org")},
      {{"group", "user", "grant", "--group", Box().Administrators.UUID, "--user", "Pat Lee"},
       {peopleBefore},
       person("Pat Lee")},
      {{"user", "get", "Pat Lee"}, {peopleBefore}, person("Pat Lee")},
      {{"user", "suspend", "Pat Lee"}, {peopleBefore}, person("Pat Lee")},
      {{"user", "edit", "Pat Lee", "--name", "Pat Moved"}, {peopleBefore}, person("Pat Lee")},
      {{"user", "reactivate", "Sam Roe"}, {peopleBefore}, person("Sam Roe")},
      {{"user", "delete", "Sam Roe"}, {peopleBefore}, person("Sam Roe")},
      {{"user", "confirm", "Jo Park"}, {peopleBefore}, person("Jo Park")},
      // Both lookups of one command: the person first, then the group.
      {{"group", "user", "grant", "--group", "Engineering", "--user", "Pat Lee"},
       {{.Route = kAccount, .Reply = people}, {.Route = kAccount, .Reply = groups}},
       person("Pat Lee")},
      {{"connect", "group", "grant", "--group", "Engineering", "--server", "Dev"}, {groupsBefore}, group},
      {{"group", "delete", "Engineering"}, {groupsBefore}, group},
  };
  // Each would act on the one renamed away, and exit 0, if the name were not held; the deletion comes last so that
  // each would.
  for (const Case& test : cases) {
    SCOPED_TRACE(text::Join(test.Command, " "));
    ExpectRefused(test.Command, test.Faults, test.Message);
  }

  // Given the current replies, the names are the new group's and person's.
  Ok({"vault", "group", "grant", "--vault", production, "--group", "Engineering", "--permissions", "allow_viewing"});
  Ok({"vault", "user", "grant", "--vault", production, "--user", "Pat Lee", "--permissions", "allow_viewing"});
  const auto state = Box().Service.Lock();
  const auto entries = [&](const std::string& accessor) {
    return std::ranges::count_if(state->Vaults.at(production).Record.Access,
                                 [&](const model::VaultAccess& entry) { return entry.AccessorUUID == accessor; });
  };
  EXPECT_EQ(entries(newPat.UUID), 1);
  EXPECT_EQ(entries(pat.UUID), 1) << "the access given before the rename";
  EXPECT_EQ(state->Groups.at(engineering.UUID).Name, "Contractors");
  EXPECT_EQ(state->Groups.at(engineering.UUID).State, model::group_state::kActive);
}

// The record of the group or person itself from before the change is given too, and still carries the name: it is
// older than one that the cache daemon saw in an earlier command, or that the process saw in the account's listing.
TEST_F(PeopleNames, ARecordFromBeforeAChangeIsRefusedOnceTheNewerWasSeen) {
  const sandbox::Accessor engineering = Box().Seed.AddGroup("Engineering");
  const sandbox::Member pat = AddPerson("Pat Lee", "pat@example.org");
  const std::string groupRoute = "GET /api/v2/group/" + engineering.UUID;
  const std::string patRoute = "GET /api/v2/user/" + pat.UUID;
  const std::string ownerRoute = "GET /api/v2/user/" + Box().Owner.UUID;
  const sandbox::Response groups = Recorded({"group", "get", "Engineering"}, kAccount);
  const sandbox::Response group = HTTP().Replies(groupRoute).back();
  const sandbox::Response people = Recorded({"user", "get", "Pat Lee"}, kAccount);
  const sandbox::Response person = HTTP().Replies(patRoute).back();
  const sandbox::Response owner = Recorded({"user", "get", "--me", "--fingerprint"}, ownerRoute);

  Ok({"group", "edit", "Engineering", "--name", "Contractors"});
  Box().Seed.AddGroup("Engineering");
  Ok({"user", "edit", "Pat Lee", "--name", "Old Pat"});
  AddPerson("Pat Lee", "new-pat@example.org");
  Ok({"user", "edit", Box().Owner.UUID, "--name", "Ada Q"});
  // The daemon sees the renamed records.
  Ok({"group", "get", "Contractors"});
  Ok({"user", "get", "Old Pat"});

  const auto replay = [](const std::string& route, const sandbox::Response& reply) {
    return Fault{.Route = route, .Reply = reply, .Times = Fault::kAlways};
  };
  struct Case {
    Args Command;
    std::vector<Fault> Faults;
    std::string Message;
  };
  const std::string older = "the service answered with an older version of ";
  const std::vector<Case> cases = {
      // The account's listing shows the group's newer version, and the signed-in user's.
      {{"group", "get", "Contractors", "--cache=false"},
       {replay(groupRoute, group)},
       older + "group \"" + engineering.UUID + "\""},
      {{"user", "get", "--me", "--fingerprint", "--cache=false"},
       {replay(ownerRoute, owner)},
       older + "user \"" + Box().Owner.UUID + "\""},
      // Everything that the lookup reads is from before, but the daemon has seen the newer records.
      {{"user", "suspend", "Pat Lee"},
       {replay(kAccount, people), replay(patRoute, person)},
       older + "user \"" + pat.UUID + "\""},
      {{"group", "delete", "Engineering"},
       {replay(kAccount, groups), replay(groupRoute, group)},
       older + "group \"" + engineering.UUID + "\""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(text::Join(test.Command, " "));
    ExpectRefused(test.Command, test.Faults, test.Message);
  }
}

}  // namespace
}  // namespace qx::e2e
