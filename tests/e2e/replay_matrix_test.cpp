// A proxy that recorded the session's sealed replies gives them again: for each route that qx calls, another object's
// reply and the same object's from before a change. A read that is given one prints nothing and fails; a write or a
// creation says that it may have taken effect; and the service is as the steps before left it. Every route that the
// sandbox's service serves is replayed by a row, or on the list of replies that cannot show what was asked, in
// docs/architecture.md, or one that no command calls, or this test fails naming it: a route that any command calls, not
// only those run here, is covered or visibly listed.

#include <map>
#include <regex>
#include <set>

#include "base/os/file.h"
#include "base/text/strings.h"
#include "e2e/harness.h"

namespace qx::e2e {
namespace {

using sandbox::Fault;

constexpr char kOverview[] = "GET /api/v2/overview";

// Routes that the service serves and that no command of qx calls. One that a command comes to call needs a row, or a
// place on the list.
const std::map<std::string, std::string_view, std::less<>> kNotCalled = {
    {"GET /notifier", "the account's notices of changes, which no command listens for"},
    {"GET /api/v2/vault/*/*/items", "a vault's changes since a version, which no command reads"},
};

// One route of the sandbox's table, and how a command asks it about one object and about another. "{}" in a command
// stands for a number that is new each time it runs.
struct Row {
  struct Asking {
    Args Command;       // a qx command, or a bash script
    std::string Route;  // as the request names the object asked
    std::string Input;
  };
  std::string_view Route;
  Asking Asks;
  Asking Other;         // none where the route names no object, or the one asked is new each time
  bool Writes = false;  // a change or a creation, which says that it may have taken effect
  // The reply shows no version, so the same object's from before a change is taken: the route is listed, and only
  // another object's reply is replayed.
  bool Versioned = true;
  std::function<void()> Change;  // an edit of the database's password, where none is given
};

// The routes that docs/architecture.md lists as unable to show what was asked: "- `GET /api/...`: why".
std::set<std::string> listedRoutes() {
  const std::string doc = MUST(os::ReadFile(SourcePath("docs/architecture.md")));
  const size_t section = doc.find("\n## What a reply cannot show\n");
  EXPECT_NE(section, std::string::npos);
  const std::string text = doc.substr(section, doc.find("\n## ", section + 1) - section);
  std::set<std::string> routes;
  const std::regex line("\n- `([A-Z]+ /[^`]*)`: ");
  for (auto found = std::sregex_iterator(text.begin(), text.end(), line); found != std::sregex_iterator(); ++found) {
    routes.insert((*found)[1]);
  }
  EXPECT_THAT(routes, Not(IsEmpty()));
  return routes;
}

class ReplayMatrix : public QxTest {
 protected:
  void SetUp() override {
    SignIn();
    Box().Seed.AddProvisionManagers(Box().Owner);
  }

  std::vector<Row> Rows() {
    const std::string production = Box().Production.UUID;
    const std::string personal = Box().Personal.UUID;
    const auto route = [](std::string_view pattern, auto&&... args) {
      return fmt::format(fmt::runtime(pattern), std::forward<decltype(args)>(args)...);
    };
    const auto inject = [](std::string_view reference) {
      return Args{"bash", "-c", fmt::format("echo '{{{{ {} }}}}' | qx inject", reference)};
    };
    const auto item = [&](const std::string& id) {
      return Row::Asking{{"item", "get", id, "--vault", production, "--reveal", "--fields", "password"},
                         route("GET /api/v1/vault/{}/item/{}", production, id)};
    };
    const auto environment = [&](const std::string& id) {
      return Row::Asking{{"environment", "read", id}, "GET /api/v1/environments/" + id};
    };
    const auto renaming = [&](const std::string& id) {
      return Row::Asking{{"environment", "edit", id, "--name", "E{}"}, "PUT /api/v1/environments/" + id};
    };
    const Args signin = {"signin", "--raw"};
    const std::string password = Box().Owner.Password + "\n";
    const std::function<void()> editEnvironment = [this] {
      Ok({"environment", "edit", environment_, "--name", fmt::format("Edited{}", ++edits_)});
    };
    return {
        // A sign-in from before is sealed under the session key of before, and answers another SRP exchange.
        {.Route = "POST /api/v3/auth/start", .Asks = {signin, "POST /api/v3/auth/start", password}},
        {.Route = "POST /api/v1/auth", .Asks = {signin, "POST /api/v1/auth", password}},
        {.Route = "POST /api/v2/auth/verify", .Asks = {signin, "POST /api/v2/auth/verify", password}},
        {.Route = "GET /api/v1/vaults", .Asks = {{"vault", "list"}, "GET /api/v1/vaults"}},
        {.Route = "GET /api/v3/vault/*",
         .Asks = {{"vault", "get", production}, "GET /api/v3/vault/" + production},
         .Other = {{"vault", "get", personal}, "GET /api/v3/vault/" + personal}},
        {.Route = "GET /api/v1/vault/*/items/overviews",
         .Asks = {{"item", "list", "--vault", production}, route("GET /api/v1/vault/{}/items/overviews", production)},
         .Other = {{"item", "list", "--vault", personal}, route("GET /api/v1/vault/{}/items/overviews", personal)}},
        {.Route = "GET /api/v1/vault/*/item/*", .Asks = item(Box().DatabaseID), .Other = item(Box().WebsiteID)},
        {.Route = "POST /api/v3/vault/*/items/batch",
         .Asks = {inject("qx://Production/Database/password"), route("POST /api/v3/vault/{}/items/batch", production)},
         .Other = {inject("qx://Personal/Mail/password"), route("POST /api/v3/vault/{}/items/batch", personal)}},
        {.Route = "PATCH /api/v3/vault/*/*/items",
         .Asks = {{"item", "edit", "Database", "--vault", "Production", "password=db-{}"},
                  route("PATCH /api/v3/vault/{}/*/items", production)},
         .Other = {{"item", "edit", "Mail", "--vault", "Personal", "password=mail-{}"},
                   route("PATCH /api/v3/vault/{}/*/items", personal)},
         .Writes = true},
        {.Route = "GET /api/v1/environments/*",
         .Asks = environment(environment_),
         .Other = environment(otherEnvironment_),
         .Change = editEnvironment},
        {.Route = "PUT /api/v1/environments/*",
         .Asks = renaming(environment_),
         .Other = renaming(otherEnvironment_),
         .Writes = true},
        {.Route = "POST /api/v1/environments",
         .Asks = {{"environment", "create", "New{}"}, "POST /api/v1/environments"},
         .Writes = true},
        {.Route = "POST /api/v1/provision/user",
         .Asks = {{"user", "provision", "--name", "Noor {}", "--email", "noor{}@example.org"},
                  "POST /api/v1/provision/user"},
         .Writes = true},
        {.Route = "POST /api/v3/serviceaccounts",
         .Asks = {{"service-account", "create", "CI {}", "--vault", "Production"}, "POST /api/v3/serviceaccounts"},
         .Writes = true},
        {.Route = "GET /api/v2/user/*",
         .Asks = {{"user", "get", Box().Owner.UUID}, "GET /api/v2/user/" + Box().Owner.UUID},
         .Other = {{"user", "get", Box().Robot.UUID}, "GET /api/v2/user/" + Box().Robot.UUID},
         .Versioned = false},
        {.Route = "GET /api/v2/group/*",
         .Asks = {{"group", "get", Box().Owners.UUID}, "GET /api/v2/group/" + Box().Owners.UUID},
         .Other = {{"group", "get", Box().TeamMembers.UUID}, "GET /api/v2/group/" + Box().TeamMembers.UUID},
         .Versioned = false},
    };
  }

  // With the cache off, and on with a daemon that holds nothing yet, so that the reply is asked for.
  Outcome Run(const Row::Asking& asking, bool cache) {
    Args args = asking.Command;
    const bool script = args.front() == "bash";
    for (std::string& word : args) word = text::ReplaceAll(word, "{}", std::to_string(++runs_));
    if (!cache && script) args.back() += " --cache=false";
    if (!cache && !script) args.emplace_back("--cache=false");
    if (cache) StopDaemon();
    if (!script) args.insert(args.begin(), "qx");
    std::vector<std::string> quoted;
    for (const std::string& word : args) quoted.push_back("'" + text::ReplaceAll(word, "'", "'\\''") + "'");
    return Sh(text::Join(quoted, " "), asking.Input);
  }

  // What a refused change must leave as it was, its later steps included: the vaults' contents, attributes and access,
  // the people and groups, and the Environments.
  std::string Service() {
    const auto state = Box().Service.Lock();
    std::string shown = fmt::format("{} users, {} groups;", state->Users.size(), state->Groups.size());
    for (const auto& [id, vault] : state->Vaults) {
      shown +=
          fmt::format(" {}:{}/{}/{}", id, vault.Record.ContentVersion, vault.Record.AttrVersion, vault.AccessVersion);
    }
    for (const auto& [id, stored] : state->Environments) shown += fmt::format(" {}:{}", id, stored.ContentVersion);
    return shown;
  }

  void Edit() { Ok({"item", "edit", "Database", "--vault", "Production", fmt::format("password=db-{}", ++edits_)}); }

  // The replayed route was asked, and the command refused what it was given.
  void ExpectRefused(const Row& row, const Row::Asking& asking, bool cache) {
    const size_t asked = HTTP().Requests(row.Asks.Route).size();
    const std::string service = Service();
    const Outcome outcome = Run(asking, cache);
    EXPECT_GT(HTTP().Requests(row.Asks.Route).size(), asked) << "the route was not asked";
    EXPECT_TRUE(Failed(outcome, row.Writes ? "may have taken effect" : "")) << outcome;
    EXPECT_EQ(outcome.Out, "");
    EXPECT_THAT(outcome.Err, Not(HasSubstr("s3cret")));
    EXPECT_EQ(Service(), service);
  }

  // Every route that the service serves is replayed, listed or called by no command, and the commands here asked none
  // of the last. Each row's route is listed when its reply shows no version, and only then.
  void ExpectEveryRouteCovered(const std::vector<Row>& rows) {
    const std::set<std::string> listed = listedRoutes();
    std::set<std::string> replayed;
    for (const Row& row : rows) {
      replayed.insert(std::string(row.Route));
      EXPECT_EQ(listed.contains(std::string(row.Route)), !row.Versioned) << row.Route;
    }
    const std::vector<std::string> patterns = Box().Service.RoutePatterns();
    const std::set<std::string> served(patterns.begin(), patterns.end());
    for (const std::string& route : listed) {
      EXPECT_TRUE(served.contains(route)) << route << " is listed, but the service has no such route";
    }
    for (const auto& [route, why] : kNotCalled) {
      EXPECT_TRUE(served.contains(route)) << route << " is marked as called by no command, but the service has no such "
                                          << "route";
      EXPECT_FALSE(replayed.contains(route) || listed.contains(route))
          << route << " is replayed or listed, yet marked as called by no command: " << why;
    }
    for (const std::string& route : served) {
      EXPECT_TRUE(replayed.contains(route) || listed.contains(route) || kNotCalled.contains(route))
          << route << " is served, and is neither replayed here, nor listed as unable to show what was asked, nor "
          << "marked as called by no command";
    }
    for (const sandbox::Request& request : HTTP().Requests()) {
      const std::string_view route = Box().Service.RouteOf(request);
      EXPECT_FALSE(kNotCalled.contains(route)) << route << " was asked, yet is marked as called by no command";
    }
  }

  std::string environment_;
  std::string otherEnvironment_;
  int edits_ = 0;

 private:
  int runs_ = 0;
};

TEST_F(ReplayMatrix, EveryRouteRefusesAnotherObjectsReplyAndTheSameObjectsFromBeforeAChange) {
  // Far ahead of the production vault, so that no reply of the other vault is refused for its version alone.
  Box().Service.Lock()->Vaults.at(Box().Personal.UUID).Record.ContentVersion += 1000;
  environment_ = Json({"environment", "create", "Staging"})["id"].String();
  otherEnvironment_ = Json({"environment", "create", "Other"})["id"].String();
  const std::vector<Row> rows = Rows();
  for (const Row& row : rows) {
    for (const bool cache : {false, true}) {
      SCOPED_TRACE(fmt::format("{}, cache {}", row.Route, cache ? "on" : "off"));
      // The same object's reply from before the change. For a change, that is the one before; for a creation, the
      // reply to another.
      ASSERT_EQ(Run(row.Asks, cache).Code, 0);
      if (row.Versioned) {
        const std::vector<sandbox::Response> before = HTTP().Replies(row.Asks.Route);
        ASSERT_THAT(before, Not(IsEmpty()));
        if (!row.Writes) row.Change ? row.Change() : Edit();
        HTTP().Inject({.Route = row.Asks.Route, .Reply = before.back(), .Times = Fault::kAlways});
        ExpectRefused(row, row.Asks, cache);
        HTTP().ClearFaults();
      }
      if (row.Other.Route.empty()) continue;
      ASSERT_EQ(Run(row.Other, cache).Code, 0);
      HTTP().Inject(
          {.Route = row.Asks.Route, .Does = Fault::kReplay, .Replays = row.Other.Route, .Times = Fault::kAlways});
      ExpectRefused(row, row.Asks, cache);
      HTTP().ClearFaults();
    }
  }
  ExpectEveryRouteCovered(rows);
}

// After an edit a proxy gives the vault listing, the item listing and the item from before it, with the overview
// failing or given from before too. With the cache the daemon's newer copies count, whether the overview comes or not;
// without it, one record that the proxy does not have is enough.
TEST_F(ReplayMatrix, RecordsReplayedTogetherAreRefusedWithTheOverviewFailingOrReplayed) {
  const std::vector<std::string> routes = {"GET /api/v1/vaults", "GET /api/v1/vault/*/items/overviews",
                                           "GET /api/v1/vault/*/item/*", kOverview};
  const Args read = {"read", "qx://Production/Database/password"};
  const Args get = {"item", "get", "Database", "--vault", "Production", "--fields", "password", "--reveal"};
  const Args edit = {"item", "edit", "Database", "--vault", "Production", "password=lost"};
  StopDaemon();
  ASSERT_EQ(Run({read}, false).Code, 0);
  ASSERT_EQ(Run({get}, false).Code, 0);
  std::map<std::string, sandbox::Response> before;
  for (const std::string& route : routes) {
    const std::vector<sandbox::Response> replies = HTTP().Replies(route);
    ASSERT_THAT(replies, Not(IsEmpty())) << route;
    before[route] = replies.back();
  }
  Edit();
  EXPECT_EQ(Ok({"read", "-n", "qx://Production/Database/password"}), "db-1");  // the daemon holds it now

  struct Case {
    bool Cache;
    bool OverviewFails;
    std::vector<std::string> Fresh;
  };
  for (const Case& test : std::vector<Case>{
           {.Cache = true, .OverviewFails = true, .Fresh = {}},
           {.Cache = true, .OverviewFails = false, .Fresh = {}},
           {.Cache = false, .OverviewFails = true, .Fresh = {routes[0]}},
           {.Cache = false, .OverviewFails = false, .Fresh = {routes[0]}},
       }) {
    SCOPED_TRACE(
        fmt::format("cache {}, overview {}", test.Cache ? "on" : "off", test.OverviewFails ? "failing" : "replayed"));
    HTTP().ClearFaults();
    if (test.OverviewFails) HTTP().Inject({.Route = kOverview, .Reply = {.Status = 500}, .Times = Fault::kAlways});
    for (const auto& [route, reply] : before) {
      if (std::ranges::find(test.Fresh, route) != test.Fresh.end()) continue;
      if (route == kOverview && test.OverviewFails) continue;
      HTTP().Inject({.Route = route, .Reply = reply, .Times = Fault::kAlways});
    }
    // The daemon keeps its copies from one command to the next here. An edit based on the item from before would
    // write over the newer one.
    for (Args command : {read, get, edit}) {
      if (!test.Cache) command.push_back("--cache=false");
      const std::string service = Service();
      const Outcome outcome = Qx(command);
      EXPECT_TRUE(Failed(outcome, "the service answered with an older version of ")) << text::Join(command, " ");
      // Refused for what the daemon holds, which it keeps until it ends: the way on, should the service really have
      // gone back.
      EXPECT_EQ(text::Contains(outcome.Err, "run the command with '--cache=false'"), test.Cache) << outcome;
      EXPECT_EQ(outcome.Out, "");
      EXPECT_THAT(outcome.Err, Not(HasSubstr("s3cret")));
      EXPECT_EQ(Service(), service);
    }
  }
  HTTP().ClearFaults();
  EXPECT_EQ(Ok({"read", "-n", "--cache=false", "qx://Production/Database/password"}), "db-1");
  ExpectEveryRouteCovered(Rows());
}

// Another vault's empty item listing, at a higher content version, given once for Production's: an empty listing names
// no vault, so that command shows no items. It raises nothing that is known of Production, so once the replies are the
// service's again every command reads Production, the daemon's copies included, as before.
TEST_F(ReplayMatrix, AnotherVaultsEmptyListingGivenOnceLocksNoVault) {
  const local::DecryptedVault emptied = Box().Seed.AddVault("Emptied", Box().Owner);
  Box().Service.Lock()->Vaults.at(emptied.UUID).Record.ContentVersion += 14;
  const auto listing = [](const std::string& vault) {
    return fmt::format("GET /api/v1/vault/{}/items/overviews", vault);
  };
  StopDaemon();
  Ok({"item", "list", "--vault", "Emptied"});
  HTTP().Inject({.Route = listing(Box().Production.UUID), .Does = Fault::kReplay, .Replays = listing(emptied.UUID)});
  const Outcome shown = Qx({"item", "list", "--vault", "Production", "--format", "json"});
  EXPECT_EQ(shown.Code, 0) << shown;
  EXPECT_THAT(shown.Out, Not(HasSubstr("Database")));
  EXPECT_THAT(HTTP().Requests(listing(Box().Production.UUID)), SizeIs(1));
  HTTP().ClearFaults();
  for (int run = 0; run < 2; ++run) {
    EXPECT_THAT(Ok({"item", "list", "--vault", "Production"}), HasSubstr("Database"));
    EXPECT_EQ(Ok({"read", "-n", "qx://Production/Database/password"}), "db-s3cret");
    EXPECT_EQ(Ok({"item", "get", "Database", "--vault", "Production", "--fields", "password", "--reveal"}),
              "db-s3cret\n");
  }
}

}  // namespace
}  // namespace qx::e2e
