// A proxy that recorded the session's sealed replies renames an object A away, makes B under A's old name, and gives
// the listing through which the name was found from before the rename. A command by that name must not act on A: it
// fails before it sends any change, prints nothing, and says which name did not match; B is found once the listing
// is the current one. Other replies that lack what their route's reply always carries fail too.

#include "base/text/strings.h"
#include "e2e/harness.h"
#include "sandbox/service/grants.h"

namespace qx::e2e {
namespace {

using sandbox::Fault;

class NamesHeld : public QxTest {
 protected:
  // The compilation cache of the Environments' module is refused below the temporary directory.
  NamesHeld() { Env["XDG_CACHE_HOME"] = cache_.Path(); }

  void SetUp() override { SignIn(); }

  std::string UUIDOf(std::string_view name) {
    for (const auto state = Box().Service.Lock(); const auto& [id, user] : state->Users) {
      if (user.Record.FullName() == name) return id;
    }
    throw std::runtime_error("no such account");
  }

  // What a refused command must leave as it was: the people, their groups and tokens, the vaults' access
  // and the Environments.
  std::string Service() {
    const auto state = Box().Service.Lock();
    std::string shown;
    for (const auto& [id, user] : state->Users) {
      shown +=
          fmt::format(" {}:{}:{}:{}", id, user.Record.FullName(), user.Record.State, state->MembershipsOf(id).size());
      if (!user.ServiceAccount) continue;
      for (const auto& token : user.ServiceAccount->Tokens) shown += fmt::format(" {}/{}", token.Name, token.State);
    }
    for (const auto& [id, vault] : state->Vaults) shown += fmt::format(" {}:{}", id, vault.AccessVersion);
    for (const auto& [id, stored] : state->Environments) shown += fmt::format(" {}:{}", id, stored.ContentVersion);
    return shown;
  }

 private:
  const TempDir cache_{PrivateParent()};
};

// A reply of another route's shape, which lacks what every reply of the route asked carries, fails rather than decode
// with its members at their defaults.
TEST_F(NamesHeld, AReplyOfAnotherRoutesShapeFails) {
  struct Case {
    std::string_view Route;
    Args Other;  // a command whose route's reply is given
    std::string OtherRoute;
    Args Command;
    std::string Message;
  };
  const std::vector<Case> cases = {
      {.Route = "GET /api/v3/itemshare/preflight/*/*",
       .Other = {"item", "share", "Database", "--vault", "Production"},
       .OtherRoute = "POST /api/v3/itemshare",
       .Command = {"item", "share", "Database", "--vault", "Production"},
       .Message = "has no member \"allowedTypes\""},
      {.Route = "GET /api/v1/serviceaccount/*/tokens",
       .Other = {"connect", "server", "list"},
       .OtherRoute = "GET /api/v1/serviceaccounts",
       .Command = {"connect", "token", "list", "--server", "Edge"},
       .Message = "has no member \"tokensVersion\""},
      {.Route = "GET /api/v1/serviceaccounts",
       .Other = {"sa", "ratelimit", "Deploy"},
       .OtherRoute = "GET /api/v1/serviceaccount/*/ratelimits",
       .Command = {"connect", "server", "list"},
       .Message = "has no member \"serviceAccounts\""},
  };
  Ok({"connect", "server", "create", "Edge", "-f"});
  for (const Case& test : cases) {
    SCOPED_TRACE(test.Route);
    ASSERT_EQ(Qx(test.Other).Code, 0) << text::Join(test.Other, " ");
    HTTP().Inject({.Route = std::string(test.Route),
                   .Does = Fault::kReplay,
                   .Replays = test.OtherRoute,
                   .Times = Fault::kAlways});
    const Outcome outcome = Qx(test.Command);
    EXPECT_TRUE(Failed(outcome, test.Message)) << outcome;
    EXPECT_EQ(outcome.Out, "");
    HTTP().ClearFaults();
    EXPECT_EQ(Qx(test.Command).Code, 0);
  }
}

}  // namespace
}  // namespace qx::e2e
