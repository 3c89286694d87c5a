// A proxy that recorded the session's sealed replies renames an object A away, makes B under A's old name, and gives
// the listing through which the name was found from before the rename. A command by that name must not act on A: it
// fails before it sends any change, prints nothing, and says which name did not match; B is found once the listing
// is the current one. Other replies that lack what their route's reply always carries fail too.

#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "e2e/harness.h"
#include "records/model/item.h"
#include "sandbox/service/grants.h"

namespace qx::e2e {
namespace {

using sandbox::Fault;

class NamesHeld : public QxTest {
 protected:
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
};

// One name moved: Make makes A under it, Read reads the listing through which it is found, Move renames A away and
// makes B under the old name; each command is then given that listing from before.
struct Moved {
  std::string_view Route;
  std::function<void()> Make;
  Args Read;
  std::function<void()> Move;
  std::vector<Args> Commands;
  std::string Message;
  bool Remade = true;  // Move makes B, which the first command then finds; without it, Move is exactly one change
};

TEST_F(NamesHeld, ACommandByNameRefusesTheObjectThatAListingFromBeforeARenameGives) {
  const std::string production = Box().Production.UUID;
  // A Zivizer server renamed away, and another made under its name.
  const auto serverRenamed = [this](const std::string& name, const std::string& renamed, std::vector<Args> commands) {
    const auto make = [this, name] { Ok({"connect", "server", "create", name, "-f", "--vaults", "Production"}); };
    return Moved{
        .Route = "GET /api/v1/serviceaccounts",
        .Make = make,
        .Read = {"connect", "server", "list"},
        .Move =
            [this, make, name, renamed] {
              Ok({"connect", "server", "edit", name, "--name", renamed});
              make();
            },
        .Commands = std::move(commands),
        .Message = fmt::format("found as \"{}\", with a service account that \"{}\" does not name", name, name)};
  };
  const std::vector<Moved> cases = {
      {.Route = "GET /api/v1/environments",
       .Make =
           [this] {
             Ok({"environment", "create", "prod"});
             Ok({"environment", "secret", "create", "KEY", "--value", "old-s3cret", "--environment", "prod"});
           },
       .Read = {"environment", "list"},
       .Move =
           [this] {
             Ok({"environment", "edit", "prod", "--name", "staging"});
             Ok({"environment", "create", "prod"});
           },
       // With the cache on, the daemon knows the renamed one's newer version, and the listing is refused for it before
       // the name is held (AnEnvironmentFromBeforeARenameIsRefusedOnceTheDaemonHasSeenANewerOne).
       .Commands = {{"environment", "secret", "list", "prod", "--reveal", "--cache=false"},
                    {"environment", "secret", "get", "KEY", "--environment", "prod", "--reveal", "--cache=false"},
                    {"environment", "secret", "create", "X", "--value", "x", "--environment", "prod", "--cache=false"},
                    {"environment", "secret", "edit", "KEY", "--value", "y", "--environment", "prod", "--cache=false"},
                    {"environment", "secret", "delete", "KEY", "--environment", "prod", "--cache=false"},
                    {"environment", "get", "prod", "--cache=false"},
                    {"environment", "edit", "prod", "--name", "other", "--cache=false"},
                    {"environment", "delete", "prod", "--cache=false"}},
       .Message = "found as \"prod\", with an Environment that \"prod\" does not name"},
      serverRenamed("Dev", "Old",
                    {{"connect", "server", "get", "Dev"},
                     {"connect", "token", "create", "T1", "--server", "Dev", "--vault", "Production"},
                     {"connect", "token", "list", "--server", "Dev"},
                     {"connect", "vault", "grant", "--server", "Dev", "--vault", production},
                     {"connect", "group", "grant", "--server", "Dev", "--group", "Owners"},
                     {"connect", "server", "edit", "Dev", "--name", "Other"},
                     {"connect", "server", "delete", "Dev"}}),
      {.Route = "GET /api/v1/serviceaccounts",
       .Make =
           [this] {
             Ok({"sa", "create", "CI", "--vault", "Production"});
           },
       .Read = {"sa", "ratelimit", "CI"},
       .Move =
           [this] {
             const std::string uuid = UUIDOf("CI");
             sandbox::Rename(Box().Service.Lock()->Users.at(uuid).Record, "Old CI");
             Ok({"sa", "create", "CI", "--vault", "Production"});
           },
       .Commands = {{"sa", "ratelimit", "CI"}},
       .Message = "found as \"CI\", with a service account that \"CI\" does not name"},
      {.Route = "GET /api/v1/serviceaccount/*/tokens",
       .Make =
           [this] {
             Ok({"connect", "server", "create", "Edge", "-f", "--vaults", "Production"});
             Ok({"connect", "token", "create", "ci", "--server", "Edge", "--vault", "Production"});
           },
       .Read = {"connect", "token", "list", "--server", "Edge"},
       .Move =
           [this] {
             Ok({"connect", "token", "edit", "ci", "--server", "Edge", "--name", "old"});
             Ok({"connect", "token", "create", "ci", "--server", "Edge", "--vault", "Production"});
           },
       .Commands = {{"connect", "token", "list", "--server", "Edge"},
                    {"connect", "token", "edit", "ci", "--server", "Edge", "--name", "other"},
                    {"connect", "token", "delete", "ci", "--server", "Edge"}},
       .Message = "the service answered with an older listing of the tokens of "},
      // One change alone behind the listing: a check weakened by one version takes it.
      {.Route = "GET /api/v1/serviceaccount/*/tokens",
       .Make =
           [this] {
             Ok({"connect", "server", "create", "Rim", "-f", "--vaults", "Production"});
             Ok({"connect", "token", "create", "ci", "--server", "Rim", "--vault", "Production"});
           },
       .Read = {"connect", "token", "list", "--server", "Rim"},
       .Move =
           [this] {
             Ok({"connect", "token", "edit", "ci", "--server", "Rim", "--name", "old"});
           },
       .Commands = {{"connect", "token", "delete", "ci", "--server", "Rim"},
                    {"connect", "token", "edit", "ci", "--server", "Rim", "--name", "other"}},
       .Message = "the service answered with an older listing of the tokens of ",
       .Remade = false},
      // A server's name is held exactly, as the lookup compares it: one renamed only in letter case is not found.
      serverRenamed("Ops", "OPS",
                    {{"connect", "server", "get", "Ops"},
                     {"connect", "token", "create", "T2", "--server", "Ops", "--vault", "Production"},
                     {"connect", "server", "edit", "Ops", "--name", "Other"},
                     {"connect", "server", "delete", "Ops"}}),
  };
  for (const Moved& moved : cases) {
    SCOPED_TRACE(fmt::format("{}, {}", moved.Route, text::Join(moved.Commands.front(), " ")));
    moved.Make();
    Ok(moved.Read);
    const std::vector<sandbox::Response> before = HTTP().Replies(moved.Route);
    ASSERT_THAT(before, Not(IsEmpty()));
    moved.Move();
    HTTP().Inject({.Route = std::string(moved.Route), .Reply = before.back(), .Times = Fault::kAlways});
    for (const Args& command : moved.Commands) {
      const std::string service = Service();
      const Outcome outcome = Qx(command);
      EXPECT_TRUE(Failed(outcome, moved.Message)) << text::Join(command, " ") << ": " << outcome;
      EXPECT_EQ(outcome.Out, "") << text::Join(command, " ");
      EXPECT_THAT(outcome.Err, Not(HasSubstr("s3cret")));
      EXPECT_EQ(Service(), service) << text::Join(command, " ");
    }
    HTTP().ClearFaults();
    // With the listing as it is, the name finds B.
    if (moved.Remade) {
      EXPECT_EQ(Qx(moved.Commands.front()).Code, 0);
    }
  }
}

// The listing and the record both from before the rename carry the old name, so only a newer version of the record
// refuses them. A command after the rename has shown the daemon one, and the Environments' commands learn it, though
// they build no cache; with the cache off the process has seen nothing newer, and reads what was current then.
TEST_F(NamesHeld, AnEnvironmentFromBeforeARenameIsRefusedOnceTheDaemonHasSeenANewerOne) {
  Ok({"environment", "create", "prod"});
  Ok({"environment", "secret", "create", "KEY", "--value", "old-s3cret", "--environment", "prod"});
  Ok({"environment", "secret", "list", "prod", "--reveal"});
  const std::vector<sandbox::Response> listing = HTTP().Replies("GET /api/v1/environments");
  const std::vector<sandbox::Response> record = HTTP().Replies("GET /api/v1/environments/*");
  ASSERT_THAT(listing, Not(IsEmpty()));
  ASSERT_THAT(record, Not(IsEmpty()));
  Ok({"environment", "edit", "prod", "--name", "staging"});
  Ok({"environment", "create", "prod"});
  Ok({"environment", "get", "staging"});

  HTTP().Inject({.Route = "GET /api/v1/environments", .Reply = listing.back(), .Times = Fault::kAlways});
  HTTP().Inject({.Route = "GET /api/v1/environments/*", .Reply = record.back(), .Times = Fault::kAlways});
  for (const Args& command :
       std::vector<Args>{{"environment", "secret", "list", "prod", "--reveal"},
                         {"environment", "secret", "get", "KEY", "--environment", "prod", "--reveal"},
                         {"environment", "secret", "create", "X", "--value", "x", "--environment", "prod"},
                         {"environment", "delete", "prod"}}) {
    const std::string service = Service();
    const Outcome outcome = Qx(command);
    EXPECT_TRUE(Failed(outcome, "the service answered with an older version of Environment"))
        << text::Join(command, " ") << ": " << outcome;
    EXPECT_EQ(outcome.Out, "") << text::Join(command, " ");
    EXPECT_THAT(outcome.Err, Not(HasSubstr("s3cret")));
    EXPECT_EQ(Service(), service) << text::Join(command, " ");
  }
  // The documented limit: the cache off, the process asks the daemon nothing.
  EXPECT_THAT(Ok({"environment", "secret", "list", "prod", "--reveal", "--cache=false"}), HasSubstr("old-s3cret"));
}

// The server's record and its tokens' listing, both from before a token was renamed, agree with each other; the
// listing of servers read before them does not, nor does the server's record that the rename read back, which the
// daemon knows. Exactly one change behind them is enough, as two are.
TEST_F(NamesHeld, AServersRecordAndTokensFromBeforeATokenRenameAreRefused) {
  for (const bool remade : {false, true}) {
    SCOPED_TRACE(remade ? "a token renamed, and another made under its name" : "a token renamed, and nothing else");
    const std::string server = remade ? "Edge" : "Brim";
    Ok({"connect", "server", "create", server, "-f", "--vaults", "Production"});
    Ok({"connect", "token", "create", "ci", "--server", server, "--vault", "Production"});
    Ok({"connect", "token", "list", "--server", server});
    const std::vector<sandbox::Response> record = HTTP().Replies("GET /api/v1/serviceaccount/*");
    const std::vector<sandbox::Response> tokens = HTTP().Replies("GET /api/v1/serviceaccount/*/tokens");
    ASSERT_THAT(record, Not(IsEmpty()));
    ASSERT_THAT(tokens, Not(IsEmpty()));
    Ok({"connect", "token", "edit", "ci", "--server", server, "--name", "old"});
    if (remade) Ok({"connect", "token", "create", "ci", "--server", server, "--vault", "Production"});
    HTTP().Inject({.Route = "GET /api/v1/serviceaccount/*", .Reply = record.back(), .Times = Fault::kAlways});
    HTTP().Inject({.Route = "GET /api/v1/serviceaccount/*/tokens", .Reply = tokens.back(), .Times = Fault::kAlways});
    for (const Args& command :
         std::vector<Args>{{"connect", "token", "delete", "ci", "--server", server},
                           {"connect", "token", "edit", "ci", "--server", server, "--name", "x"}}) {
      const std::string service = Service();
      const Outcome outcome = Qx(command);
      EXPECT_TRUE(Failed(outcome, "the service answered with an older ")) << outcome;
      EXPECT_EQ(outcome.Out, "");
      EXPECT_EQ(Service(), service) << text::Join(command, " ");
    }
    HTTP().ClearFaults();
    if (!remade) continue;
    Ok({"connect", "token", "delete", "ci", "--server", server});
    EXPECT_THAT(Service(), HasSubstr(" old/A ci/R"));
  }
}

// A server renamed on another device, and shown renamed by a read by its ID or by the list of servers, which read its
// record: a listing and a record from before, given together, no longer make the old name find it.
TEST_F(NamesHeld, AServerShownRenamedIsNotFoundByItsOldNameAgain) {
  for (const Args& shows : std::vector<Args>{{"connect", "server", "get", "{}"}, {"connect", "server", "list"}}) {
    SCOPED_TRACE(text::Join(shows, " "));
    const std::string name = shows.size() > 3 ? "Dev1" : "Dev2";
    Ok({"connect", "server", "create", name, "-f", "--vaults", "Production"});
    Ok({"connect", "server", "get", name});
    const std::vector<sandbox::Response> listing = HTTP().Replies("GET /api/v1/serviceaccounts");
    const std::vector<sandbox::Response> record = HTTP().Replies("GET /api/v1/serviceaccount/*");
    ASSERT_THAT(listing, Not(IsEmpty()));
    ASSERT_THAT(record, Not(IsEmpty()));
    const std::string id = UUIDOf(name);
    {
      auto state = Box().Service.Lock();
      model::User& renamed = state->Users.at(id).Record;
      sandbox::Rename(renamed, "Old " + name);
      ++renamed.AttrVersion;
    }
    Args show = shows;
    for (std::string& word : show) word = text::ReplaceAll(word, "{}", id);
    EXPECT_THAT(Ok(show), HasSubstr("Old " + name));

    HTTP().Inject({.Route = "GET /api/v1/serviceaccounts", .Reply = listing.back(), .Times = Fault::kAlways});
    HTTP().Inject({.Route = "GET /api/v1/serviceaccount/*", .Reply = record.back(), .Times = Fault::kAlways});
    for (const Args& command :
         std::vector<Args>{{"connect", "server", "delete", name},
                           {"connect", "server", "edit", name, "--name", "x"},
                           {"connect", "vault", "grant", "--server", name, "--vault", "Shared"},
                           {"connect", "group", "grant", "--server", name, "--group", "Owners"},
                           {"connect", "token", "create", "T", "--server", name, "--vault", "Production"}}) {
      const std::string service = Service();
      const Outcome outcome = Qx(command);
      EXPECT_TRUE(Failed(outcome, "the service answered with an older version of user ")) << outcome;
      EXPECT_EQ(outcome.Out, "") << text::Join(command, " ");
      EXPECT_EQ(Service(), service) << text::Join(command, " ");
    }
    HTTP().ClearFaults();
  }
}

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
      {.Route = "GET /api/v1/environments",
       .Other = {"environment", "get", "Staging"},
       .OtherRoute = "GET /api/v1/environments/*",
       .Command = {"environment", "list"},
       .Message = "the service's listing of Environments has no list of them"},
      {.Route = "GET /api/v1/serviceaccounts",
       .Other = {"sa", "ratelimit", "Deploy"},
       .OtherRoute = "GET /api/v1/serviceaccount/*/ratelimits",
       .Command = {"connect", "server", "list"},
       .Message = "has no member \"serviceAccounts\""},
  };
  Ok({"connect", "server", "create", "Edge", "-f"});
  Ok({"environment", "create", "Staging"});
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

// The reply to the upload that made the document's file, given to the upload of its next one, names that file: taken,
// the item would name it under the new key, and the document would no longer open. IDs have no letter case of their
// own, so the same reply with the ID in capitals names the same file.
TEST_F(NamesHeld, ADocumentEditRefusesAnUploadReplyThatNamesTheFileThatTheDocumentHas) {
  Sh("printf 'first' > lease.txt && printf 'second' > renewed.txt");
  Ok({"document", "create", "lease.txt", "--title", "Lease"});
  const std::vector<sandbox::Request> uploads = HTTP().Requests("POST /api/v3/file");
  const std::vector<sandbox::Response> replies = HTTP().Replies("POST /api/v3/file");
  ASSERT_THAT(replies, Not(IsEmpty()));
  // Sealed again for the session, as a proxy that holds its key could.
  const auto inCapitals = [&](sandbox::Response reply) {
    const auto state = Box().Service.Lock();
    const crypto::SymmetricKey& key =
        MUST(sandbox::Find(state->Sessions, uploads.back().Header.Get("X-Drummalin-Session-ID")))->Key;
    auto named =
        MUST(json::Decode<model::PostFileResponse>(MUST(key.DecryptV1(MUST(json::Decode<crypto::JweB>(reply.Body))))));
    EXPECT_NE(text::ToUpper(named.FileID), named.FileID);
    named.FileID = text::ToUpper(named.FileID);
    reply.Body = json::Encode(MUST(key.EncryptV1(json::Encode(named))));
    return reply;
  };
  for (const sandbox::Response& reply : {replies.back(), inCapitals(replies.back())}) {
    HTTP().Inject({.Route = "POST /api/v3/file", .Reply = reply, .Times = Fault::kAlways});
    const Outcome outcome = Qx({"document", "edit", "Lease", "renewed.txt"});
    EXPECT_TRUE(Failed(outcome, "with the ID of the file that the document has already")) << outcome;
    EXPECT_THAT(outcome.Err, HasSubstr("may have taken effect"));
    HTTP().ClearFaults();
    EXPECT_EQ(Ok({"document", "get", "Lease"}), "first");
  }
  Ok({"document", "edit", "Lease", "renewed.txt"});
  EXPECT_EQ(Ok({"document", "get", "Lease"}), "second");
}

}  // namespace
}  // namespace qx::e2e
