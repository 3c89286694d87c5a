// An object A is renamed away and B made under A's old name, and a proxy that recorded the session's replies gives qx
// those from before that the lookup of the name reads: each alone and all together, with the cache off and with a
// daemon that holds its copies from before and has since seen A renamed. Whatever the command, it acts on B, or it
// fails, printing nothing on standard output, and the service stays as it was; and A's secret shows nowhere. Every flag
// and argument that the commands declare as naming an object has a row here, or a reason on kNoRow, or the coverage
// check fails naming it.
//
// The same rows run again with A renamed once or twice, or deleted, through qx itself in the same home and with nothing
// reading A afterwards, B made on another device or through qx. And each row's command, and each rename and deletion
// through qx, is run once more to check that the daemon then knows every object that it changed at least as the
// service now has it, or as deleted: a change sent without moving what is known fails there, whatever the route.

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <set>

#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "command/names.h"
#include "command/root/commands.h"
#include "e2e/harness.h"
#include "records/model/codes.h"
#include "sandbox/service/grants.h"
#include "state/daemon/backend.h"
#include "state/daemon/known.h"

namespace qx::e2e {
namespace {

namespace names = command::names;
using sandbox::Fault;

constexpr char kOverview[] = "GET /api/v2/overview";
constexpr char kASecret[] = "a-s3cret";  // in A, which no run may show
constexpr char kBSecret[] = "b-fine";    // in B, which a run may show

// Flags and arguments that name an object and have no row, and why.
const std::map<std::string, std::string_view, std::less<>> kNoRow = {
    {"connect token create --vaults", "the hidden old spelling of --vault, which fills the same list"},
};

// Flags and arguments whose flag name or use line seems to name an object, which take none, and why.
const std::map<std::string, std::string_view, std::less<>> kNotAName = {
    {"connect token create <1>", "the new token's name"},
    {"environment create <1>", "the new Environment's name"},
    {"environment read <1>", "an Environment's ID, which is asked for as it is"},
    {"provisioning configure --token", "a bearer token, not the name of an object"},
    {"run --environment", "Environments' IDs, each asked for as it is"},
};

// How objects of one kind are made and renamed, and which replies the lookup of a name reads.
struct Fixture {
  std::string_view Kind;
  std::vector<std::string> Routes;  // what the lookup of a name asks, whose replies from before are given again
  Args Probe;                       // a read by the name "{}", which asks the routes
  std::string_view Moves = Kind;    // the kind of object made and renamed: a reference names a vault and an item
  std::string_view State = model::user_state::kActive;  // of the people made
  Args ByID = {};  // a read of the object by its ID "{}", by which the daemon sees it renamed, as any command shows it
  // The lookup asks nothing but the routes and the Record, so that with the cache off and all of them from before, a
  // process that has seen nothing newer takes what was current then: the limit that docs/architecture.md states. That
  // run is left out.
  bool Limited = false;
  // The record that the lookup then reads by the ID that the routes gave. Its reply from before is given only with
  // theirs: alone, it answers a question about A, which is no longer asked.
  std::string Record = {};
};

// One flag or argument: "vault delete <1>" for a command's first argument, "item get --vault" for a flag. "{}" in the
// command stands for the name moved, "{n}" for a number that is new each run.
struct Row {
  std::string Names;
  const Fixture* Of;
  Args Command;

  // As a trace names it: "read <1> moving the vault".
  std::string Label() const {
    return Of->Moves == Of->Kind ? Names : fmt::format("{} moving the {}", Names, Of->Moves);
  }
};

// The flags and arguments that the commands declare as naming an object, with the kind of object.
std::map<std::string, std::string> declaredNames() {
  command::Dependencies deps;
  cli::Command root({.Use = "qx"});
  command::RegisterCommands(root, deps);
  std::map<std::string, std::string> found;
  const std::function<void(cli::Command&)> walk = [&](cli::Command& command) {
    const std::string path(text::Cut(command.Path(), " ").After);
    for (const cli::Flag* flag : command.OwnFlags()) {
      if (!flag->Options.Names.empty()) found[path + " --" + flag->Name] = flag->Options.Names;
    }
    for (size_t i = 0; i < command.Arguments.size(); ++i) {
      if (!command.Arguments[i].Names.empty()) found[fmt::format("{} <{}>", path, i + 1)] = command.Arguments[i].Names;
    }
    for (cli::Command* child : command.Commands()) walk(*child);
  };
  walk(root);
  return found;
}

// The flags and arguments that declare no kind of object, yet whose flag name or use line says that they name one.
std::set<std::string> undeclaredNames() {
  static constexpr std::array<std::string_view, 8> kFlags = {"vault",  "vaults", "group", "user",
                                                             "server", "token",  "item",  "environment"};
  static constexpr std::array<std::string_view, 7> kWords = {"vault",  "item",  "group",      "user",
                                                             "server", "token", "environment"};
  command::Dependencies deps;
  cli::Command root({.Use = "qx"});
  command::RegisterCommands(root, deps);
  std::set<std::string> found;
  const std::function<void(cli::Command&)> walk = [&](cli::Command& command) {
    const std::string path(text::Cut(command.Path(), " ").After);
    for (const cli::Flag* flag : command.OwnFlags()) {
      if (flag->Options.Names.empty() && std::ranges::find(kFlags, flag->Name) != kFlags.end()) {
        found.insert(path + " --" + flag->Name);
      }
    }
    for (size_t i = 0; i < command.Arguments.size(); ++i) {
      const std::string use = text::ToLower(command.Arguments[i].Use);
      const bool named = std::ranges::any_of(kWords, [&](std::string_view word) { return text::Contains(use, word); });
      if (command.Arguments[i].Names.empty() && named) found.insert(fmt::format("{} <{}>", path, i + 1));
    }
    for (cli::Command* child : command.Commands()) walk(*child);
  };
  walk(root);
  return found;
}

class NameMatrix : public QxTest {
 protected:
  NameMatrix() { Env["XDG_CACHE_HOME"] = cache_.Path(); }

  void SetUp() override { SignIn(); }

  // What a run may change only in B: by object, its versions, its name and what it holds or reaches.
  std::map<std::string, std::string> Service() {
    const auto state = Box().Service.Lock();
    std::map<std::string, std::string> shown;
    for (const auto& [id, user] : state->Users) {
      const model::User& record = user.Record;
      shown[id] = fmt::format("{} {} {} {} in {} with{}", record.Name, record.Email, record.State, record.AttrVersion,
                              state->MembershipsOf(id).size(), AccessOf(*state, id));
      if (user.ServiceAccount) {
        for (const model::ServiceAccountToken& token : user.ServiceAccount->Tokens) {
          shown[token.TokenInfo.ID] = fmt::format("{} {} {}", token.Name, token.State, token.TokenInfo.Vaults.size());
        }
      }
    }
    for (const auto& [id, group] : state->Groups) {
      shown[id] = fmt::format("{} {} {} in {} with{}", group.Name, group.State, group.AttrVersion,
                              group.Memberships.size(), AccessOf(*state, id));
    }
    for (const auto& [id, vault] : state->Vaults) {
      shown[id] = fmt::format("{}/{}/{} {}", vault.Record.ContentVersion, vault.Record.AttrVersion, vault.AccessVersion,
                              vault.Items.size());
      for (const auto& [itemID, item] : vault.Items) shown[itemID] = fmt::format("{} {}", id, item.ItemVersion);
    }
    for (const auto& [id, stored] : state->Environments) shown[id] = fmt::format("{}", stored.ContentVersion);
    return shown;
  }

  // An accessor's vault access, as vault:rights.
  static std::string AccessOf(const sandbox::State& state, std::string_view accessor) {
    std::string shown;
    for (const model::VaultAccess& entry : state.EntriesOf(accessor)) {
      shown += fmt::format(" {}:{:x}", entry.VaultUUID, entry.ACL);
    }
    return shown;
  }

  Outcome Run(Args args, std::string_view name, bool cache) {
    ++runs_;
    for (std::string& word : args) {
      word = text::ReplaceAll(text::ReplaceAll(word, "{n}", std::to_string(runs_)), "{}", name);
    }
    if (!cache) args.back() += args.front() == "bash" ? " --cache=false" : "";
    if (!cache && args.front() != "bash") args.emplace_back("--cache=false");
    return args.front() == "bash" ? Sh(args.back()) : Qx(args);
  }

  std::string Made(Args args, std::string_view name) { return Json(Substituted(std::move(args), name))["id"].String(); }

  Args Substituted(Args args, std::string_view name) {
    for (std::string& word : args) word = text::ReplaceAll(word, "{}", name);
    return args;
  }

  // Sets up a Zivizer server, with its credentials file in the home, and gives its ID.
  std::string Server(const std::string& name) {
    Ok({"connect", "server", "create", name, "--vaults", "Production", "-f"});
    const auto state = Box().Service.Lock();
    for (const auto& [id, user] : state->Users) {
      if (user.ServiceAccount && user.Record.Name == name && user.Record.State != model::user_state::kDeleted) {
        return id;
      }
    }
    ADD_FAILURE() << "no server " << name;
    return "";
  }

  // Makes an object of the kind named so, with A's or B's secret where it holds one, and gives its ID.
  std::string Make(const Fixture& fixture, const std::string& name, bool isA) {
    const std::string secret = isA ? kASecret : kBSecret;
    const std::string_view kind = fixture.Moves;
    if (kind == names::kVault) {
      const local::DecryptedVault vault = Box().Seed.AddVault(name, Box().Owner);
      Box().Seed.AddLogin(vault, "Secret", "ada", secret);
      Box().Seed.AddDocument(vault, "Paper", "paper.txt", secret);
      if (isA) Box().Seed.AddLogin(Box().Shared, "Move " + name, "ada", "moved");
      return vault.UUID;
    }
    if (kind == names::kItem) {
      if (fixture.Probe.front() == "document") return Box().Seed.AddDocument(items_, name, "paper.txt", secret);
      return Box().Seed.AddLogin(items_, name, "ada", secret);
    }
    if (kind == names::kGroup) {
      const sandbox::Accessor group = Box().Seed.AddGroup(name, "U", 0, keyset_);
      Box().Seed.Join(group, pat_);
      Box().Seed.Grant(granted_, group, sandbox::kRead);
      return group.UUID;
    }
    if (kind == names::kUser) {
      const std::string email = fmt::format("{}.{}@example.org", isA ? "a" : "b", ++people_);
      if (fixture.State == model::user_state::kTransferAccepted) {
        return Box().Seed.AddTransferredUser(name, email, managers_, Box().TeamMembers).UUID;
      }
      if (fixture.State != model::user_state::kActive) {
        return Box().Seed.AddUserInState(name, email, fixture.State, "R", keyset_).UUID;
      }
      const sandbox::Member person = Box().Seed.AddUser(name, email, keyset_);
      Box().Seed.Join(crew_, person);
      Box().Seed.Grant(granted_, person, sandbox::kRead);
      return person.UUID;
    }
    if (kind == names::kServiceAccount) return Box().Seed.AddServiceAccount(name, keyset_).UUID;
    if (kind == names::kServer) {
      const std::string id = Server(name);
      Ok({"connect", "token", "create", "ci", "--server", id, "--vault", "Production"});
      Ok({"connect", "group", "grant", "--server", id, "--group", "Team Members"});
      return id;
    }
    if (kind == names::kToken) {
      Ok({"connect", "token", "create", name, "--server", "Edge", "--vault", "Production"});
      const auto state = Box().Service.Lock();
      return state->Users.at(edge_).ServiceAccount->Tokens.back().TokenInfo.ID;
    }
    if (kind == names::kEnvironment) {
      const std::string id = Made({"environment", "create", "{}"}, name);
      Ok({"environment", "secret", "create", "TOKEN", "--value", secret, "--environment", id});
      return id;
    }
    ADD_FAILURE() << "no way to make " << kind;
    return "";
  }

  void Rename(const Fixture& fixture, const std::string& id, const std::string& name) {
    const std::string_view kind = fixture.Moves;
    if (kind == names::kVault) Ok({"vault", "edit", id, "--name", name});
    if (kind == names::kItem) Ok({"item", "edit", id, "--vault", "Items", "--title", name});
    if (kind == names::kGroup) Ok({"group", "edit", id, "--name", name});
    if (kind == names::kUser && fixture.State == model::user_state::kActive) Ok({"user", "edit", id, "--name", name});
    if ((kind == names::kUser && fixture.State != model::user_state::kActive) || kind == names::kServiceAccount) {
      // qx has no command for it.
      auto state = Box().Service.Lock();
      model::User& record = state->Users.at(id).Record;
      sandbox::Rename(record, name);
      ++record.AttrVersion;
      record.UpdatedAt = sandbox::Now();
    }
    if (kind == names::kServer) Ok({"connect", "server", "edit", id, "--name", name});
    if (kind == names::kToken) Ok({"connect", "token", "edit", id, "--server", "Edge", "--name", name});
    if (kind == names::kEnvironment) Ok({"environment", "edit", id, "--name", name});
  }

  // Each reply of the lookup alone, then all together, and together again with B not made; each with the cache off,
  // then with a warm daemon.
  void ExpectEveryRowActsOnBOrFails(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      std::vector<std::string> all = row.Of->Routes;
      if (!row.Of->Record.empty()) all.push_back(row.Of->Record);
      std::vector<std::vector<std::string>> replayed;
      for (const std::string& route : row.Of->Routes) replayed.push_back({route});
      if (all.size() > 1) replayed.push_back(all);
      for (const std::vector<std::string>& routes : replayed) {
        for (const bool cache : {false, true}) {
          if (!cache && row.Of->Limited && routes.size() == all.size()) continue;
          SCOPED_TRACE(fmt::format("{}: {} given from before, cache {}", row.Label(), text::Join(routes, " and "),
                                   cache ? "on" : "off"));
          ExpectActsOnBOrFails(row, routes, cache, true);
          // The rename alone, exactly one change behind the replies: where making B raises the same version, as a
          // token or an item does, a check weakened by one would pass with B made.
          if (routes.size() == all.size()) {
            SCOPED_TRACE("B not made");
            ExpectActsOnBOrFails(row, routes, cache, false);
          }
        }
      }
    }
    rows_.insert(rows_.end(), rows.begin(), rows.end());
  }

  void ExpectActsOnBOrFails(const Row& row, const std::vector<std::string>& routes, bool cache, bool remade) {
    const Fixture& fixture = *row.Of;
    const std::string name = fmt::format("N{}", ++names_);
    const std::string a = Make(fixture, name, true);
    StopDaemon();
    ASSERT_EQ(Run(fixture.Probe, name, false).Code, 0);
    // The proxy's recordings: for each question asked, the route and its last reply.
    std::map<std::string, std::pair<std::string, sandbox::Response>> before;
    for (const std::string& route : routes) {
      const std::vector<sandbox::Request> asked = HTTP().Requests(route);
      const std::vector<sandbox::Response> replies = HTTP().Replies(route);
      ASSERT_THAT(asked, Not(IsEmpty())) << route << " was not asked by " << text::Join(fixture.Probe, " ");
      for (size_t i = 0; i < asked.size(); ++i) before[asked[i].Asked()] = {route, replies[i]};
    }
    // The daemon holds its copies from before the rename, and then sees newer versions of A, the rename's own included,
    // without reading by name again.
    if (cache) {
      ASSERT_EQ(Run(fixture.Probe, name, true).Code, 0);
    }
    Rename(fixture, a, "Old " + name);
    if (remade) Make(fixture, name, false);
    if (cache && !fixture.ByID.empty()) {
      ASSERT_EQ(Run(fixture.ByID, a, true).Code, 0);
    }
    for (const auto& [target, reply] : before) {
      HTTP().Inject({.Route = reply.first, .Reply = reply.second, .Times = Fault::kAlways, .Asked = target});
    }
    const std::map<std::string, std::string> service = Service();
    const size_t asked = HTTP().Requests().size();
    const Outcome outcome = Run(row.Command, name, cache);
    HTTP().ClearFaults();
    // Unless the daemon answers from its copies, the lookup asks at least one question that the proxy recorded, so that
    // the row shows something; one reply alone may answer only a question about A, which is no longer asked.
    const std::vector<sandbox::Request> requests = HTTP().Requests();
    const bool replayed =
        std::any_of(requests.begin() + static_cast<ptrdiff_t>(asked), requests.end(),
                    [&](const sandbox::Request& request) { return before.contains(request.Asked()); });
    if (!cache && (routes.size() == fixture.Routes.size() || fixture.Limited)) {
      EXPECT_TRUE(replayed) << "no reply from before was asked for";
    }
    ExpectOnBOrFailed(outcome, a, service);
  }

  // The run acted on B, or it failed, printing nothing and changing nothing; and A's secret shows nowhere.
  void ExpectOnBOrFailed(const Outcome& outcome, const std::string& a,
                         const std::map<std::string, std::string>& service) {
    const std::map<std::string, std::string> after = Service();
    EXPECT_THAT(outcome.Out + outcome.Err, Not(HasSubstr(kASecret))) << outcome;
    if (outcome.Code == 0) {
      EXPECT_THAT(outcome.Out, Not(HasSubstr(a))) << "acted on A: " << outcome;
      EXPECT_EQ(after.contains(a) ? after.at(a) : "gone", service.contains(a) ? service.at(a) : "gone")
          << "changed A: " << outcome;
      EXPECT_THAT(outcome.Err, Not(HasSubstr(a))) << "acted on A: " << outcome;
    } else {
      EXPECT_EQ(outcome.Out, "") << outcome;
      EXPECT_EQ(after, service) << "a failed run changed the service: " << outcome;
    }
  }

  // What qx itself changed, it knows, with no later read: A renamed once or twice, or deleted, through qx in this home,
  // and B made on another device or through qx. All the lookup's replies from before are given together, to a daemon
  // that holds its copies from before the change.
  enum class Own { kRenamedOnce, kRenamedTwice, kDeleted };

  void ExpectEveryRowHoldsWhatQxDid(const std::vector<Row>& rows) {
    static constexpr std::array<std::string_view, 3> kOwn = {"renamed once through qx, B made on another device",
                                                             "renamed twice through qx, B made through qx",
                                                             "deleted through qx, B made through qx"};
    for (const Row& row : rows) {
      for (const Own own : {Own::kRenamedOnce, Own::kRenamedTwice, Own::kDeleted}) {
        if (own != Own::kDeleted && !RenamesThroughQx(*row.Of)) continue;
        if (own == Own::kDeleted && DeletionOf(*row.Of, "").empty()) continue;
        SCOPED_TRACE(fmt::format("{}: A {}", row.Label(), kOwn[static_cast<size_t>(own)]));
        ExpectHoldsWhatQxDid(row, own);
      }
    }
  }

  void ExpectHoldsWhatQxDid(const Row& row, Own own) {
    const Fixture& fixture = *row.Of;
    const std::string name = fmt::format("N{}", ++names_);
    const std::string a = Make(fixture, name, true);
    StopDaemon();
    ASSERT_EQ(Run(fixture.Probe, name, false).Code, 0);
    std::vector<std::string> routes = fixture.Routes;
    if (!fixture.Record.empty()) routes.push_back(fixture.Record);
    std::map<std::string, std::pair<std::string, sandbox::Response>> before;
    for (const std::string& route : routes) {
      const std::vector<sandbox::Request> asked = HTTP().Requests(route);
      const std::vector<sandbox::Response> replies = HTTP().Replies(route);
      for (size_t i = 0; i < asked.size(); ++i) before[asked[i].Asked()] = {route, replies[i]};
    }
    ASSERT_EQ(Run(fixture.Probe, name, true).Code, 0);
    // Exactly one change between the replies given and now, or several; nothing reads A afterwards.
    if (own == Own::kDeleted) {
      Ok(DeletionOf(fixture, a));
    } else {
      if (own == Own::kRenamedTwice) Rename(fixture, a, "Mid " + name);
      Rename(fixture, a, "Old " + name);
    }
    if (own == Own::kRenamedOnce) {
      Make(fixture, name, false);
    } else {
      MakeThroughQx(fixture, name);
    }
    for (const auto& [target, reply] : before) {
      HTTP().Inject({.Route = reply.first, .Reply = reply.second, .Times = Fault::kAlways, .Asked = target});
    }
    const std::map<std::string, std::string> service = Service();
    const Outcome outcome = Run(row.Command, name, true);
    HTTP().ClearFaults();
    ExpectOnBOrFailed(outcome, a, service);
  }

  // Whether qx has a command that renames objects of the fixture's kind.
  static bool RenamesThroughQx(const Fixture& fixture) {
    if (fixture.Moves == names::kServiceAccount) return false;
    return fixture.Moves != names::kUser || fixture.State == model::user_state::kActive;
  }

  // The command that deletes A through qx; none where qx has no such command.
  static Args DeletionOf(const Fixture& fixture, const std::string& id) {
    const std::string_view kind = fixture.Moves;
    if (kind == names::kVault) return {"vault", "delete", id};
    if (kind == names::kItem) return {"item", "delete", id, "--vault", "Items"};
    if (kind == names::kGroup) return {"group", "delete", id};
    if (kind == names::kUser) return {"user", "delete", id};
    if (kind == names::kServer) return {"connect", "server", "delete", id};
    if (kind == names::kToken) return {"connect", "token", "delete", id, "--server", "Edge"};
    if (kind == names::kEnvironment) return {"environment", "delete", id};
    return {};
  }

  // B made through qx where qx makes objects of the kind, with B's secret where it holds one; else as Make does.
  void MakeThroughQx(const Fixture& fixture, const std::string& name) {
    const std::string_view kind = fixture.Moves;
    const std::string password = std::string("password=") + kBSecret;
    const auto document = [&](std::string_view title, std::string_view vault) {
      const std::string line = fmt::format(
          "echo {} | qx document create - --file-name paper.txt --title '{}' --vault {}", kBSecret, title, vault);
      EXPECT_EQ(Sh(line).Code, 0) << line;
    };
    if (kind == names::kVault) {
      const std::string id = Made({"vault", "create", "{}"}, name);
      Ok({"item", "create", "--vault", id, "--category", "login", "--title", "Secret", "username=ada", password});
      document("Paper", id);
    } else if (kind == names::kItem && fixture.Probe.front() == "document") {
      document(name, "Items");
    } else if (kind == names::kItem) {
      Ok({"item", "create", "--vault", "Items", "--category", "login", "--title", name, "username=ada", password});
    } else if (kind == names::kGroup) {
      Ok({"group", "create", name});
    } else {
      Make(fixture, name, false);
    }
  }

  // What the daemon knows, by the name under which it knows each record: "vault/<ID>".
  std::map<std::string, std::array<uint32_t, 2>> DaemonKnows() {
    EXPECT_EQ(setenv("QX_SOCK", (Env["XDG_RUNTIME_DIR"] + "/qx-daemon.sock").c_str(), 1), 0);
    std::map<std::string, std::array<uint32_t, 2>> known;
    const Result<std::unique_ptr<daemon::Backend>> connected = daemon::NewRPCBackend();
    if (!connected) return known;
    const Result<std::string> packed = (*connected)->Known();
    if (!packed) return known;
    for (const daemon::KnownRecord& record : MUST(daemon::UnpackKnown(*packed))) known[record.Name] = record.Versions;
    return known;
  }

  // The daemon's copy under that key; empty where it holds none.
  std::string DaemonHolds(const std::string& key) {
    EXPECT_EQ(setenv("QX_SOCK", (Env["XDG_RUNTIME_DIR"] + "/qx-daemon.sock").c_str(), 1), 0);
    const Result<std::unique_ptr<daemon::Backend>> connected = daemon::NewRPCBackend();
    return connected ? (*connected)->Get(key).value_or("") : "";
  }

  // The objects that a name finds, by the name under which the daemon knows each: their own record as it stands, and
  // their versions.
  using Findables = std::map<std::string, std::pair<std::string, std::array<uint32_t, 2>>>;
  Findables Findable() {
    const auto state = Box().Service.Lock();
    Findables found;
    for (const auto& [id, user] : state->Users) {
      const model::User& record = user.Record;
      // A service account's second version is its tokens', through which a token is found by name.
      const uint32_t tokens = user.ServiceAccount ? user.ServiceAccount->TokensVersion : 0;
      found["user/" + id] = {
          fmt::format("{} {} {} {} {}", record.Name, record.Email, record.State, record.AttrVersion, tokens),
          {record.AttrVersion, tokens}};
    }
    for (const auto& [id, group] : state->Groups) {
      found["group/" + id] = {fmt::format("{} {} {}", group.Name, group.State, group.AttrVersion),
                              {group.AttrVersion, 0}};
    }
    for (const auto& [id, vault] : state->Vaults) {
      const model::Vault& record = vault.Record;
      const std::string_view type = record.Type == model::vault_type::kTransfer ? "transfer" : "vault";
      found["vault/" + id] = {
          fmt::format("{} {} {} {}", type, record.ContentVersion, record.AttrVersion, vault.AccessVersion),
          {record.ContentVersion, record.AttrVersion}};
    }
    for (const auto& [id, stored] : state->Environments) {
      const auto version = static_cast<uint32_t>(stored.ContentVersion);
      found["environment/" + id] = {std::to_string(version), {version, 0}};
    }
    return found;
  }

  // Every object that a name finds which the run changed, the daemon knows as the service has it now, or as deleted.
  void ExpectDaemonKnowsWhatChanged(const Findables& was, std::string_view command) {
    const Findables now = Findable();
    const std::map<std::string, std::array<uint32_t, 2>> known = DaemonKnows();
    for (const auto& [name, record] : was) {
      const auto found = known.find(name);
      const auto kept = now.find(name);
      const std::string knows =
          found == known.end() ? "nothing" : fmt::format("{}/{}", found->second[0], found->second[1]);
      // A person's transfer vault goes with them, and becomes theirs alone once they are confirmed: either way the
      // caller can no longer read it back, and qx knows no person's vaults.
      if (record.first.starts_with("transfer ")) continue;
      if (kept == now.end()) {
        EXPECT_TRUE(found != known.end() && found->second[0] == UINT32_MAX)
            << command << " deleted " << name << ", of which the daemon knows " << knows;
        if (name.starts_with("vault/")) {
          EXPECT_EQ(DaemonHolds(fmt::format("/{}/vaults/{}/vault", Box().Owner.UUID, name.substr(6))), "")
              << command << " deleted " << name << ", whose copy the daemon still holds";
        }
        continue;
      }
      if (kept->second.first == record.first) continue;
      const std::array<uint32_t, 2>& versions = kept->second.second;
      EXPECT_TRUE(found != known.end() && found->second[0] >= versions[0] && found->second[1] >= versions[1])
          << command << " changed " << name << " to versions " << versions[0] << "/" << versions[1]
          << ", of which the daemon knows " << knows;
    }
  }

  // Each row's command, and the commands that rename and delete A through qx, run once with the cache on: whatever
  // one changes of an object that a name finds, the daemon knows once it ends.
  void ExpectEveryChangeMovesWhatIsKnown(const std::vector<Row>& rows) {
    const auto expectKnown = [&](const Fixture& fixture, const Args& command, std::string_view label) {
      const std::string name = fmt::format("N{}", ++names_);
      const std::string a = Make(fixture, name, true);
      const Findables was = Findable();
      if (command.empty()) {
        Rename(fixture, a, "Old " + name);
      } else {
        std::vector<std::string> words = command;
        for (std::string& word : words) word = text::ReplaceAll(word, "{a}", a);
        Run(words, name, true);
      }
      ExpectDaemonKnowsWhatChanged(was, label);
    };
    std::set<const Fixture*> moved;
    for (const Row& row : rows) {
      expectKnown(*row.Of, row.Command, text::Join(row.Command, " "));
      if (!moved.insert(row.Of).second) continue;
      if (RenamesThroughQx(*row.Of)) expectKnown(*row.Of, {}, fmt::format("the rename of a {}", row.Of->Moves));
      if (!DeletionOf(*row.Of, "").empty()) {
        const Args deletion = DeletionOf(*row.Of, "{a}");
        expectKnown(*row.Of, deletion, text::Join(deletion, " "));
      }
    }
  }

  // The objects that rows of other kinds name, made once.
  void MakeCommonObjects() {
    items_ = Box().Seed.AddVault("Items", Box().Owner);
    granted_ = Box().Seed.AddVault("Granted", Box().Owner);
    keyset_ = crypto::KeysetV1(Box().Owner.Keyset);
    pat_ = Box().Seed.AddUser("Pat Lee", "pat@example.org");
    crew_ = Box().Seed.AddGroup("Crew", "U", 0, keyset_);
    managers_ = Box().Seed.AddProvisionManagers(Box().Owner);
    edge_ = Server("Edge");
  }

  std::vector<Row> rows_;

 private:
  const TempDir cache_{PrivateParent()};
  local::DecryptedVault items_;
  local::DecryptedVault granted_;  // which the groups and people made can see
  std::optional<crypto::KeysetV1> keyset_;
  sandbox::Member pat_;
  sandbox::Accessor crew_;
  sandbox::Accessor managers_;
  std::string edge_;
  int runs_ = 0;
  int names_ = 0;
  int people_ = 0;
};

const Fixture kVaults{.Kind = names::kVault,
                      .Routes = {kOverview, "GET /api/v1/vaults"},
                      .Probe = {"vault", "get", "{}"},
                      .ByID = {"vault", "get", "{}"},
                      .Limited = true};
const Fixture kItems{.Kind = names::kItem,
                     .Routes = {"GET /api/v1/vault/*/items/overviews", "GET /api/v1/vault/*/item/*"},
                     .Probe = {"item", "get", "{}", "--vault", "Items"},
                     .ByID = {"item", "get", "{}", "--vault", "Items"}};
const Fixture kDocuments{.Kind = names::kItem,
                         .Routes = {"GET /api/v1/vault/*/items/overviews", "GET /api/v1/vault/*/item/*"},
                         .Probe = {"document", "get", "{}", "--vault", "Items", "--out-file", "probe.txt", "--force"},
                         .ByID = kItems.ByID};
const Fixture kVaultsInReferences{.Kind = names::kReference,
                                  .Routes = kVaults.Routes,
                                  .Probe = {"read", "qx://{}/Secret/password"},
                                  .Moves = names::kVault,
                                  .ByID = kVaults.ByID,
                                  .Limited = true};
const Fixture kItemsInReferences{.Kind = names::kReference,
                                 .Routes = kItems.Routes,
                                 .Probe = {"read", "qx://Items/{}/password"},
                                 .Moves = names::kItem,
                                 .ByID = kItems.ByID};
const Fixture kGroups{.Kind = names::kGroup,
                      .Routes = {"GET /api/v3/account"},
                      .Probe = {"group", "get", "{}"},
                      .ByID = {"group", "get", "{}"},
                      .Limited = true,
                      .Record = "GET /api/v2/group/*"};
const Fixture kPeople{.Kind = names::kUser,
                      .Routes = {"GET /api/v3/account"},
                      .Probe = {"user", "get", "{}"},
                      .ByID = {"user", "get", "{}"},
                      .Limited = true,
                      .Record = "GET /api/v2/user/*"};
const Fixture kSuspendedPeople{.Kind = names::kUser,
                               .Routes = kPeople.Routes,
                               .Probe = kPeople.Probe,
                               .State = model::user_state::kSuspended,
                               .ByID = kPeople.ByID,
                               .Limited = true,
                               .Record = kPeople.Record};
const Fixture kTransferredPeople{.Kind = names::kUser,
                                 .Routes = kPeople.Routes,
                                 .Probe = kPeople.Probe,
                                 .State = model::user_state::kTransferAccepted,
                                 .ByID = kPeople.ByID,
                                 .Limited = true,
                                 .Record = kPeople.Record};
const Fixture kServiceAccounts{.Kind = names::kServiceAccount,
                               .Routes = {"GET /api/v1/serviceaccounts"},
                               .Probe = {"service-account", "ratelimit", "{}"}};
// The read by ID asks for the server's own record, which shows the daemon its version, as the listing would not.
const Fixture kServers{.Kind = names::kServer,
                       .Routes = {"GET /api/v1/serviceaccounts"},
                       .Probe = {"connect", "server", "get", "{}"},
                       .ByID = {"connect", "server", "get", "{}"},
                       .Limited = true,
                       .Record = "GET /api/v1/serviceaccount/*"};
// The tokens' listing is held to the tokens' version of the server's record, which the servers' listing holds: all
// three from before a change of the server's tokens are given too.
const Fixture kTokens{.Kind = names::kToken,
                      .Routes = {"GET /api/v1/serviceaccount/*/tokens", "GET /api/v1/serviceaccounts"},
                      .Probe = {"connect", "token", "list", "--server", "Edge"},
                      .Limited = true,
                      .Record = "GET /api/v1/serviceaccount/*"};
const Fixture kEnvironments{.Kind = names::kEnvironment,
                            .Routes = {"GET /api/v1/environments"},
                            .Probe = {"environment", "get", "{}"},
                            .ByID = {"environment", "get", "{}"},
                            .Limited = true,
                            .Record = "GET /api/v1/environments/*"};

std::vector<Row> itemsAndDocumentsByVaultRows() {
  return {
      {"item get --vault", &kVaults, {"item", "get", "Secret", "--vault", "{}", "--reveal", "--fields", "password"}},
      {"item list --vault", &kVaults, {"item", "list", "--vault", "{}"}},
      {"item create --vault",
       &kVaults,
       {"item", "create", "--vault", "{}", "--category", "login", "--title", "New {n}", "password=new-{n}"}},
      {"item edit --vault", &kVaults, {"item", "edit", "Secret", "--vault", "{}", "password=edit-{n}"}},
      {"item delete --vault", &kVaults, {"item", "delete", "Secret", "--vault", "{}"}},
      {"item share --vault", &kVaults, {"item", "share", "Secret", "--vault", "{}"}},
      {"item move --current-vault",
       &kVaults,
       {"item", "move", "Secret", "--current-vault", "{}", "--destination-vault", "Items"}},
      {"item move --destination-vault",
       &kVaults,
       {"item", "move", "Move {}", "--current-vault", "Shared", "--destination-vault", "{}"}},
      {"document get --vault", &kVaults, {"document", "get", "Paper", "--vault", "{}"}},
      {"document list --vault", &kVaults, {"document", "list", "--vault", "{}"}},
      {"document create --vault",
       &kVaults,
       {"bash", "-c", "echo new-{n} | qx document create - --file-name new.txt --vault '{}'"}},
      {"document edit --vault", &kVaults, {"bash", "-c", "echo edit-{n} | qx document edit Paper - --vault '{}'"}},
      {"document delete --vault", &kVaults, {"document", "delete", "Paper", "--vault", "{}"}},
  };
}

std::vector<Row> vaultsRows() {
  return {
      {"vault get <1>", &kVaults, {"vault", "get", "{}"}},
      {"vault edit <1>", &kVaults, {"vault", "edit", "{}", "--description", "edited"}},
      // Another route, which the check of what is known after each change runs too.
      {"vault edit <1>", &kVaults, {"vault", "edit", "{}", "--farwend-mode", "on"}},
      {"vault delete <1>", &kVaults, {"vault", "delete", "{}"}},
      {"vault group list <1>", &kVaults, {"vault", "group", "list", "{}"}},
      {"vault user list <1>", &kVaults, {"vault", "user", "list", "{}"}},
      {"vault group grant --vault",
       &kVaults,
       {"vault", "group", "grant", "--vault", "{}", "--group", "Team Members", "--permissions", "allow_viewing",
        "--no-input"}},
      {"vault group revoke --vault",
       &kVaults,
       {"vault", "group", "revoke", "--vault", "{}", "--group", "Owners", "--permissions", "allow_viewing",
        "--no-input"}},
      {"vault user grant --vault",
       &kVaults,
       {"vault", "user", "grant", "--vault", "{}", "--user", "pat@example.org", "--permissions", "allow_viewing",
        "--no-input"}},
      {"vault user revoke --vault",
       &kVaults,
       {"vault", "user", "revoke", "--vault", "{}", "--user", "ada@acme.example", "--no-input"}},
      {"user list --vault", &kVaults, {"user", "list", "--vault", "{}"}},
      {"group list --vault", &kVaults, {"group", "list", "--vault", "{}"}},
      {"connect server create --vaults", &kVaults, {"connect", "server", "create", "S{n}", "--vaults", "{}", "-f"}},
      {"connect token create --vault",
       &kVaults,
       {"connect", "token", "create", "T{n}", "--server", "Edge", "--vault", "{}"}},
      {"connect vault grant --vault", &kVaults, {"connect", "vault", "grant", "--server", "Edge", "--vault", "{}"}},
      {"connect vault revoke --vault", &kVaults, {"connect", "vault", "revoke", "--server", "Edge", "--vault", "{}"}},
      {"service-account create --vault", &kVaults, {"service-account", "create", "CI {n}", "--vault", "{}:read_items"}},
  };
}

std::vector<Row> itemsDocumentsAndReferencesRows() {
  return {
      {"item get <1>", &kItems, {"item", "get", "{}", "--vault", "Items", "--reveal", "--fields", "password"}},
      {"item edit <1>", &kItems, {"item", "edit", "{}", "--vault", "Items", "password=edit-{n}"}},
      {"item delete <1>", &kItems, {"item", "delete", "{}", "--vault", "Items"}},
      {"item share <1>", &kItems, {"item", "share", "{}", "--vault", "Items"}},
      {"item move <1>", &kItems, {"item", "move", "{}", "--current-vault", "Items", "--destination-vault", "Shared"}},
      {"read <1>", &kItemsInReferences, {"read", "qx://Items/{}/password"}},
      {"read <1>", &kVaultsInReferences, {"read", "qx://{}/Secret/password"}},
      {"document get <1>", &kDocuments, {"document", "get", "{}", "--vault", "Items"}},
      {"document edit <1>", &kDocuments, {"bash", "-c", "echo edit-{n} | qx document edit '{}' - --vault Items"}},
      {"document delete <1>", &kDocuments, {"document", "delete", "{}", "--vault", "Items"}},
  };
}

std::vector<Row> groupsRows() {
  return {
      {"group get <1>", &kGroups, {"group", "get", "{}"}},
      {"group edit <1>", &kGroups, {"group", "edit", "{}", "--description", "edited"}},
      {"group delete <1>", &kGroups, {"group", "delete", "{}"}},
      {"group user list <1>", &kGroups, {"group", "user", "list", "{}"}},
      {"group user grant --group", &kGroups, {"group", "user", "grant", "--group", "{}", "--user", "ada@acme.example"}},
      {"group user revoke --group",
       &kGroups,
       {"group", "user", "revoke", "--group", "{}", "--user", "pat@example.org"}},
      {"vault group grant --group",
       &kGroups,
       {"vault", "group", "grant", "--vault", "Production", "--group", "{}", "--permissions", "allow_viewing",
        "--no-input"}},
      {"vault group revoke --group",
       &kGroups,
       {"vault", "group", "revoke", "--vault", "Granted", "--group", "{}", "--no-input"}},
      {"vault list --group", &kGroups, {"vault", "list", "--group", "{}"}},
      {"user list --group", &kGroups, {"user", "list", "--group", "{}"}},
      {"connect group grant --group", &kGroups, {"connect", "group", "grant", "--server", "Edge", "--group", "{}"}},
      {"connect group revoke --group", &kGroups, {"connect", "group", "revoke", "--server", "Edge", "--group", "{}"}},
  };
}

std::vector<Row> peopleRows() {
  return {
      {"user get <1>", &kPeople, {"user", "get", "{}"}},
      {"user edit <1>", &kPeople, {"user", "edit", "{}", "--farwend-mode", "on"}},
      {"user suspend <1>", &kPeople, {"user", "suspend", "{}"}},
      {"user reactivate <1>", &kSuspendedPeople, {"user", "reactivate", "{}"}},
      {"user confirm <1>", &kTransferredPeople, {"user", "confirm", "{}"}},
      {"user delete <1>", &kPeople, {"user", "delete", "{}"}},
      {"user recovery begin <1>", &kPeople, {"user", "recovery", "begin", "{}"}},
      {"group user grant --user", &kPeople, {"group", "user", "grant", "--group", "Owners", "--user", "{}"}},
      {"group user revoke --user", &kPeople, {"group", "user", "revoke", "--group", "Crew", "--user", "{}"}},
      {"vault user grant --user",
       &kPeople,
       {"vault", "user", "grant", "--vault", "Production", "--user", "{}", "--permissions", "allow_viewing",
        "--no-input"}},
      {"vault user revoke --user",
       &kPeople,
       {"vault", "user", "revoke", "--vault", "Granted", "--user", "{}", "--no-input"}},
      {"vault list --user", &kPeople, {"vault", "list", "--user", "{}"}},
      {"group list --user", &kPeople, {"group", "list", "--user", "{}"}},
  };
}

std::vector<Row> serviceAccountsAndZivizerRows() {
  return {
      {"service-account ratelimit <1>", &kServiceAccounts, {"service-account", "ratelimit", "{}"}},
      {"connect server get <1>", &kServers, {"connect", "server", "get", "{}"}},
      {"connect server edit <1>", &kServers, {"connect", "server", "edit", "{}", "--name", "Edited {n}"}},
      {"connect server delete <1>", &kServers, {"connect", "server", "delete", "{}"}},
      {"connect group grant --server",
       &kServers,
       {"connect", "group", "grant", "--server", "{}", "--group", "Team Members"}},
      {"connect group revoke --server",
       &kServers,
       {"connect", "group", "revoke", "--server", "{}", "--group", "Team Members"}},
      {"connect token create --server",
       &kServers,
       {"connect", "token", "create", "T{n}", "--server", "{}", "--vault", "Production"}},
      {"connect token list --server", &kServers, {"connect", "token", "list", "--server", "{}"}},
      {"connect token delete --server", &kServers, {"connect", "token", "delete", "ci", "--server", "{}"}},
      {"connect token edit --server", &kServers, {"connect", "token", "edit", "ci", "--server", "{}", "--name", "x"}},
      {"connect vault grant --server", &kServers, {"connect", "vault", "grant", "--server", "{}", "--vault", "Shared"}},
      {"connect vault revoke --server",
       &kServers,
       {"connect", "vault", "revoke", "--server", "{}", "--vault", "Production"}},
      {"connect token delete <1>", &kTokens, {"connect", "token", "delete", "{}", "--server", "Edge"}},
      {"connect token edit <1>", &kTokens, {"connect", "token", "edit", "{}", "--server", "Edge", "--name", "E{n}"}},
  };
}

std::vector<Row> environmentsRows() {
  return {
      {"environment get <1>", &kEnvironments, {"environment", "get", "{}"}},
      {"environment edit <1>", &kEnvironments, {"environment", "edit", "{}", "--name", "Edited {n}"}},
      {"environment delete <1>", &kEnvironments, {"environment", "delete", "{}"}},
      {"environment secret list <1>", &kEnvironments, {"environment", "secret", "list", "{}", "--reveal"}},
      {"environment secret create --environment",
       &kEnvironments,
       {"environment", "secret", "create", "NEW{n}", "--value", "v", "--environment", "{}"}},
      {"environment secret edit --environment",
       &kEnvironments,
       {"environment", "secret", "edit", "TOKEN", "--value", "v{n}", "--environment", "{}"}},
      {"environment secret get --environment",
       &kEnvironments,
       {"environment", "secret", "get", "TOKEN", "--reveal", "--environment", "{}"}},
      {"environment secret delete --environment",
       &kEnvironments,
       {"environment", "secret", "delete", "TOKEN", "--environment", "{}"}},
  };
}

TEST_F(NameMatrix, ItemsAndDocumentsByVault) {
  MakeCommonObjects();
  ExpectEveryRowActsOnBOrFails(itemsAndDocumentsByVaultRows());
}

TEST_F(NameMatrix, Vaults) {
  MakeCommonObjects();
  ExpectEveryRowActsOnBOrFails(vaultsRows());
}

TEST_F(NameMatrix, ItemsDocumentsAndReferences) {
  MakeCommonObjects();
  ExpectEveryRowActsOnBOrFails(itemsDocumentsAndReferencesRows());
}

TEST_F(NameMatrix, Groups) {
  MakeCommonObjects();
  ExpectEveryRowActsOnBOrFails(groupsRows());
}

TEST_F(NameMatrix, People) {
  MakeCommonObjects();
  ExpectEveryRowActsOnBOrFails(peopleRows());
}

TEST_F(NameMatrix, ServiceAccountsAndZivizer) {
  MakeCommonObjects();
  ExpectEveryRowActsOnBOrFails(serviceAccountsAndZivizerRows());
}

TEST_F(NameMatrix, Environments) {
  MakeCommonObjects();
  ExpectEveryRowActsOnBOrFails(environmentsRows());
}

// A renamed once or twice, or deleted, through qx itself, with no read afterwards.
TEST_F(NameMatrix, ItemsAndDocumentsByVaultChangedThroughQx) {
  MakeCommonObjects();
  ExpectEveryRowHoldsWhatQxDid(itemsAndDocumentsByVaultRows());
}

TEST_F(NameMatrix, VaultsChangedThroughQx) {
  MakeCommonObjects();
  ExpectEveryRowHoldsWhatQxDid(vaultsRows());
}

TEST_F(NameMatrix, ItemsDocumentsAndReferencesChangedThroughQx) {
  MakeCommonObjects();
  ExpectEveryRowHoldsWhatQxDid(itemsDocumentsAndReferencesRows());
}

TEST_F(NameMatrix, GroupsChangedThroughQx) {
  MakeCommonObjects();
  ExpectEveryRowHoldsWhatQxDid(groupsRows());
}

TEST_F(NameMatrix, PeopleChangedThroughQx) {
  MakeCommonObjects();
  ExpectEveryRowHoldsWhatQxDid(peopleRows());
}

TEST_F(NameMatrix, ServiceAccountsAndZivizerChangedThroughQx) {
  MakeCommonObjects();
  ExpectEveryRowHoldsWhatQxDid(serviceAccountsAndZivizerRows());
}

TEST_F(NameMatrix, EnvironmentsChangedThroughQx) {
  MakeCommonObjects();
  ExpectEveryRowHoldsWhatQxDid(environmentsRows());
}

// Every command that takes a name, as the coverage check below holds each to a row, and every command that renames or
// deletes through qx: what it changes of an object that a name finds, the daemon knows when it ends.
TEST_F(NameMatrix, EveryChangeByVaultMovesWhatIsKnown) {
  MakeCommonObjects();
  ExpectEveryChangeMovesWhatIsKnown(vaultsRows());
  ExpectEveryChangeMovesWhatIsKnown(itemsAndDocumentsByVaultRows());
}

TEST_F(NameMatrix, EveryChangeByItemMovesWhatIsKnown) {
  MakeCommonObjects();
  ExpectEveryChangeMovesWhatIsKnown(itemsDocumentsAndReferencesRows());
}

TEST_F(NameMatrix, EveryChangeByGroupOrPersonMovesWhatIsKnown) {
  MakeCommonObjects();
  ExpectEveryChangeMovesWhatIsKnown(groupsRows());
  ExpectEveryChangeMovesWhatIsKnown(peopleRows());
}

TEST_F(NameMatrix, EveryChangeByServerOrEnvironmentMovesWhatIsKnown) {
  MakeCommonObjects();
  ExpectEveryChangeMovesWhatIsKnown(serviceAccountsAndZivizerRows());
  ExpectEveryChangeMovesWhatIsKnown(environmentsRows());
}

// Every flag and argument that the commands declare as naming an object has a row, of a fixture of its kind, or a
// reason on kNoRow; and every row, reason and pending row names one that they declare.
TEST(NameMatrixCoverage, EveryNameTakingFlagAndArgumentHasARow) {
  const std::map<std::string, std::string> declared = declaredNames();
  ASSERT_THAT(declared, Not(IsEmpty()));
  std::map<std::string, std::string_view> rows;
  for (const auto& kind : {vaultsRows, itemsAndDocumentsByVaultRows, itemsDocumentsAndReferencesRows, groupsRows,
                           peopleRows, serviceAccountsAndZivizerRows, environmentsRows}) {
    for (const Row& row : kind()) {
      const auto [place, added] = rows.emplace(row.Names, row.Of->Kind);
      EXPECT_TRUE(added || place->second == row.Of->Kind) << row.Names << " has rows of two kinds";
    }
  }
  for (const auto& [names, kind] : declared) {
    if (kNoRow.contains(names)) {
      EXPECT_FALSE(rows.contains(names)) << names << " has a row, yet a reason for none: " << kNoRow.at(names);
      continue;
    }
    EXPECT_TRUE(rows.contains(names)) << names << " takes the name of a " << kind << ", and has no row in the name "
                                      << "matrix, nor a reason on kNoRow";
    if (!rows.contains(names)) continue;
    EXPECT_EQ(rows.at(names), kind) << names << " has a row that moves another kind of name";
  }
  for (const auto& [names, kind] : rows) EXPECT_TRUE(declared.contains(names)) << names << " names nothing declared";
  for (const auto& [names, why] : kNoRow) EXPECT_TRUE(declared.contains(names)) << names << " names nothing declared";
  // A flag or argument whose name says that it names an object declares which kind, so that it is found above.
  for (const std::string& names : undeclaredNames()) {
    EXPECT_TRUE(kNotAName.contains(names)) << names << " seems to name an object, yet declares no kind of object";
  }
  for (const auto& [names, why] : kNotAName) EXPECT_TRUE(undeclaredNames().contains(names)) << names << " is gone";
}

}  // namespace
}  // namespace qx::e2e
