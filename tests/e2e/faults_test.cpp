#include <algorithm>
#include <future>

#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "e2e/harness.h"
#include "platform/tls/certificate.h"
#include "sandbox/http/certificate.h"
#include "sandbox/zivizer/zivizer.h"

namespace qx::e2e {
namespace {

using sandbox::Fault;

enum class Mode { kSession, kSignedOut, kServiceAccount, kZivizer };

struct Scenario {
  const char* Name;
  const char* Line;
  const char* Setup = "";
  Mode As = Mode::kSession;
  const char* Halfway = "Only partly done: ";  // what it says when it has made only some of its changes
  bool Repeatable = true;                      // false where the output holds new IDs, keys or times
};

void PrintTo(const Scenario& scenario, std::ostream* stream) { *stream << scenario.Name; }

constexpr char kNewGroup[] = "qx group create Ops";
constexpr char kNewSecret[] =
    "qx environment create Staging && qx environment secret create KEY --environment Staging --value env-s3cret";

// Every secret of these commands and of the sandbox ends in "s3cret".
constexpr Scenario kScenarios[] = {
    {.Name = "SignIn",
     .Line = "qx account add --address $ADDRESS --email $EMAIL --signin --raw <password",
     .As = Mode::kSignedOut,
     .Repeatable = false},
    {"Read", "qx read qx://Production/Database/password"},
    {.Name = "ServiceAccountRead", .Line = "qx read qx://Production/Database/password", .As = Mode::kServiceAccount},
    {.Name = "ZivizerRead", .Line = "qx read qx://Production/Database/password", .As = Mode::kZivizer},
    {"Inject", "echo '{{ qx://Production/Database/password }} {{ qx://Employee/Mail/password }}' | qx inject"},
    {"Run", "KEY=qx://Production/Database/password qx run --no-masking -- printenv KEY"},
    {"ItemGet", "qx item get Database --reveal --iso-timestamps"},
    {"ItemList", "qx item list --iso-timestamps"},
    {.Name = "ItemCreate",
     .Line = "qx item create --category login --vault Production password=new-s3cret 'key[file]=file'",
     .Repeatable = false},
    {.Name = "ItemEdit", .Line = "qx item edit Database --vault Production password=new-s3cret", .Repeatable = false},
    {.Name = "ItemMove",
     .Line = "qx item move Database --current-vault Production --destination-vault Shared",
     .Halfway = "new item created in destination vault",
     .Repeatable = false},
    {"ItemDelete", "qx item delete Database --vault Production"},
    {.Name = "ItemShare", .Line = "qx item share Database --vault Production", .Repeatable = false},
    {.Name = "DocumentCreate", .Line = "qx document create file --vault Production", .Repeatable = false},
    {"DocumentEdit", "qx document edit file file --vault Production", "qx document create file --vault Production"},
    {"DocumentGet", "qx document get file --vault Production", "qx document create file --vault Production"},
    {.Name = "VaultCreate", .Line = "qx vault create Lab", .Repeatable = false},
    {"VaultEdit", "qx vault edit Production --name Live --farwend-mode on"},
    {"VaultUserGrant", "qx vault user grant --vault Production --user Bob --permissions view_items --no-input"},
    {"VaultGroupGrant", "qx vault group grant --vault Production --group Ops --permissions view_items --no-input",
     kNewGroup},
    {.Name = "GroupCreate", .Line = kNewGroup, .Repeatable = false},
    {"GroupEdit", "qx group edit Ops --name SRE --add-permissions ProvisionPeople", kNewGroup},
    {"GroupUserGrant", "qx group user grant --group Ops --user Bob --role manager", kNewGroup},
    {"UserConfirm", "qx user confirm Pat"},
    {"UserEdit", "qx user edit Bob --name Rob --farwend-mode on"},
    {"UserSuspend", "qx user suspend Bob"},
    {"UserDelete", "qx user delete Bob"},
    {.Name = "ServiceAccountCreate",
     .Line = "qx service-account create CI --vault Production --raw",
     .Setup = "qx service-account create First --vault Production",  // the first also prepares the account
     .Repeatable = false},
    {.Name = "ZivizerServerCreate", .Line = "qx connect server create Dev --force", .Repeatable = false},
    {.Name = "SecretCreate",
     .Line = "qx environment secret create OTHER --environment Staging --value new-s3cret",
     .Setup = kNewSecret,
     .Repeatable = false},
    {"SecretList", "qx environment secret list Staging --reveal --format dotenv", kNewSecret},
};

std::vector<std::pair<std::string, Fault>> misbehaviours() {
  return {{"cut", {.Does = Fault::kTruncate}},
          {"hung up on", {.Does = Fault::kHangUp}},
          {"corrupted", {.Does = Fault::kCorrupt}},
          {"refused", {.Reply = {500, "<html>Try again later</html>"}}}};
}

// What the account holds, without the IDs and keys that differ from one run of a command to the next.
std::string outlineOf(const sandbox::State& state) {
  std::vector<std::string> lines = {fmt::format("{} shares", state.Shares.size())};
  for (const auto& [type, store] : state.Objects) lines.push_back(fmt::format("{} of {}", store.Data.size(), type));
  for (const auto& [id, vault] : state.Vaults) {
    const std::string name = fmt::format("vault {} of {}", vault.Record.Type, vault.Record.Access.size());
    lines.push_back(fmt::format("{}: attributes {}", name, vault.Record.AttrVersion));
    for (const auto& access : vault.Record.Access) lines.push_back(fmt::format("{}: rights {}", name, access.ACL));
    for (const auto& [itemID, item] : vault.Items) {
      if (item.Trashed != model::item_state::kActive) continue;
      lines.push_back(fmt::format("{}: item {} version {}", name, item.TemplateUUID, item.ItemVersion));
    }
  }
  for (const auto& [id, user] : state.Users) {
    lines.push_back(fmt::format("user {} {} {}", user.Record.Name, user.Record.State, user.FarwendMode));
    for (const auto& membership : state.MembershipsOf(id)) {
      lines.push_back(fmt::format("user {}: role {}", user.Record.Name, membership.Role));
    }
  }
  for (const auto& [id, group] : state.Groups)
    lines.push_back(fmt::format("group {} {}", group.Name, group.Permissions));
  for (const auto& [id, environment] : state.Environments) {
    lines.push_back(fmt::format("environment version {}", environment.ContentVersion));
  }
  std::ranges::sort(lines);
  return text::Join(lines, "\n");
}

class Faults : public QxTest {
 protected:
  Faults() {
    Env["QX_DEBUG"] = "true";
    // The account is rolled back between runs, which no cache could follow.
    Env["QX_CACHE"] = "false";
    Env["ADDRESS"] = Box().Service.URL();
    Env["EMAIL"] = Box().Owner.Email;
    Root.Write("home/password", Box().Owner.Password + "\n");
    Root.Write("home/file", "file-s3cret");
    Box().Seed.AddProvisionManagers(Box().Owner);
    Box().Seed.AddUser("Bob", "bob@acme.example", Box().Robot.Keyset);
    Box().Seed.AddUserInState("Pat", "pat@acme.example", model::user_state::kPending, model::user_type::kMember,
                              Box().Robot.Keyset);
    Zivizer.AddItem(Zivizer.AddVault("Production"), MUST(json::Parse(R"({"title": "Database", "category": "DATABASE",
        "fields": [{"id": "pw", "label": "password", "value": "db-s3cret", "type": "CONCEALED"}]})")));
  }

  // The command line, with the variables of its account mode.
  std::string LineOf(const Scenario& scenario) {
    const auto variables = [&]() -> std::string {
      switch (scenario.As) {
        case Mode::kSession: return "";
        case Mode::kSignedOut: return "QX_SECRET_KEY=" + Box().Owner.SecretKey.String();
        case Mode::kServiceAccount: return "QX_SERVICE_ACCOUNT_TOKEN=" + Box().Robot.Token;
        case Mode::kZivizer:
          return fmt::format("QX_CONNECT_HOST={} QX_CONNECT_TOKEN={}", Zivizer.URL(), sandbox::Zivizer::kToken);
      }
      return "";
    };
    if (scenario.As == Mode::kSession) return scenario.Line;
    // These start from a device that has never signed in.
    return fmt::format("export HOME=$(mktemp -d) TMPDIR=$(mktemp -d) QX_ACCOUNT=; {} {}", variables(), scenario.Line);
  }

  // Commands that succeed print secrets on standard output, as they are asked to.
  void ExpectNoSecret(const Outcome& outcome) {
    const std::string shown = outcome.Code == 0 ? outcome.Err : outcome.Out + outcome.Err;
    std::vector<std::string> secrets = {"s3cret", "qxs_", std::string(sandbox::Zivizer::kToken), Box().Owner.Password,
                                        Box().Owner.SecretKey.String()};
    if (const auto token = Env.find("QX_SESSION_" + Box().Owner.UUID); token != Env.end()) {
      secrets.push_back(token->second);
    }
    for (const std::string& secret : secrets) EXPECT_THAT(shown, Not(HasSubstr(secret)));
  }

  sandbox::Zivizer Zivizer;
};

// Learns the requests of a command, then spoils each in every way. The command may get over it, or else has to fail
// aloud.
class EveryRequest : public Faults, public testing::WithParamInterface<Scenario> {};

TEST_P(EveryRequest, MayFail) {
  const Scenario& scenario = GetParam();
  if (scenario.As == Mode::kSession) SignIn();
  ASSERT_EQ(Sh(scenario.Setup).Code, 0);
  sandbox::Server& server = scenario.As == Mode::kZivizer ? Zivizer.HTTP() : HTTP();
  const sandbox::State start = *Box().Service.Lock();
  const auto attempt = [&](const Fault& fault) {
    *Box().Service.Lock() = start;
    server.ForgetRequests();
    server.Inject(fault);
    Outcome outcome = Sh(LineOf(scenario));
    server.ClearFaults();
    ExpectNoSecret(outcome);
    return outcome;
  };

  const Outcome undisturbed = attempt({.Times = 0});
  ASSERT_EQ(undisturbed.Code, 0) << undisturbed;
  const std::string before = outlineOf(start);
  const std::string after = outlineOf(*Box().Service.Lock());
  const int count = static_cast<int>(server.Requests().size());

  for (int index = 0; index < count; ++index) {
    for (auto [how, fault] : misbehaviours()) {
      fault.After = index;
      const Outcome outcome = attempt(fault);
      const sandbox::Request hit = server.Requests().at(index);
      SCOPED_TRACE(fmt::format("{} {} {}: {}", hit.Method, hit.Target.Path, how, testing::PrintToString(outcome)));
      const std::string now = outlineOf(*Box().Service.Lock());

      if (outcome.Code == 0) {
        EXPECT_EQ(now, after);
        EXPECT_EQ(outcome.Out.empty(), undisturbed.Out.empty());
        if (scenario.Repeatable) {
          EXPECT_EQ(outcome.Out, undisturbed.Out);
        }
        continue;
      }
      EXPECT_TRUE(Failed(outcome, "[ERROR] "));
      EXPECT_LT(outcome.Code, 128);
      if (now == before) continue;
      // Having changed something, it has to say so, or that it cannot know.
      const bool replyLost = hit.Method != "GET" && fault.Does != Fault::kAnswer && fault.Does != Fault::kHangUp;
      EXPECT_TRUE(Failed(outcome, replyLost ? "may have taken effect" : scenario.Halfway));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, EveryRequest, testing::ValuesIn(kScenarios),
                         [](const auto& each) { return each.param.Name; });

// All at once, so that the minute of patience is spent only once. A command waits for one silence: a service that was
// silent for one request ends it, as it would be for the next.
TEST_F(Faults, NoCommandWaitsForEverOnSilence) {
  SignIn();
  // A warm read, whose daemon holds the keysets: without the overview that says they are current, they are fetched.
  const std::string warm = "QX_CACHE=true qx read qx://Production/Database/password";
  ASSERT_EQ(Sh(warm).Code, 0);
  HTTP().Inject({.Does = Fault::kStall, .Times = Fault::kAlways});
  Zivizer.HTTP().Inject({.Does = Fault::kStall, .Times = Fault::kAlways});
  App().Misbehave("NmRequestDelegatedSession", {});
  Env["QX_BIOMETRIC_UNLOCK_ENABLED"] = "false";

  std::vector<std::pair<std::string, std::string>> cases = {
      {"QX_BIOMETRIC_UNLOCK_ENABLED=true qx signin", "the Torvane app did not answer in 1m0s"},
      {warm, "the server was silent for 1m0s"}};
  for (const Scenario& scenario : kScenarios) {
    const bool probesAddress = scenario.As == Mode::kSignedOut;
    cases.emplace_back(LineOf(scenario), probesAddress ? "Couldn't connect" : "the server was silent for 1m0s");
  }
  std::vector<std::future<std::pair<Outcome, time::Duration>>> running;
  for (const auto& each : cases) {
    running.push_back(std::async(std::launch::async, [&] {
      const time::Stopwatch stopwatch;
      Outcome outcome = Sh(each.first);
      return std::pair{std::move(outcome), stopwatch.Elapsed()};
    }));
  }
  for (size_t index = 0; index < cases.size(); ++index) {
    const auto [outcome, took] = running[index].get();
    EXPECT_TRUE(Failed(outcome, cases[index].second)) << cases[index].first;
    EXPECT_LT(took, 90s + kSlack) << cases[index].first;
    ExpectNoSecret(outcome);
  }
}

size_t countOf(std::string_view text, std::string_view part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != text.npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

class Causes : public QxTest {};

// However many layers pass a failure on, the user reads each of its causes once, and learns where a redirect led. A
// failed write is the one exception: it becomes an error whose message is its own text, and both are said.
TEST_F(Causes, AreEachSaidOnce) {
  SignIn();
  const sandbox::Server elsewhere([](const sandbox::Request&) { return sandbox::Response{.Body = "{}"}; },
                                  Box().Certificate);
  const std::string away = elsewhere.URL("elsewhere.torvane.localhost");
  const std::string edit = "qx item edit Website --vault Production username=bob";
  const std::string write = "PATCH /api/v3/vault/*/*/items";
  struct Case {
    std::string Script;
    Fault Does;
    std::vector<std::string> Parts;
    int Said = 1;
  };
  const Case cases[] = {
      {edit, {.Route = write, .Does = Fault::kTruncate}, {"/api/v3/vault/", "may have taken effect"}, 2},
      {edit, {.Route = write, .Does = Fault::kHangUp}, {"/api/v3/vault/", "may have taken effect"}, 2},
      {"qx read qx://Production/Database/password",
       {.Route = "GET /api/v1/vault/*/item/*",
        .Reply = {.Status = 307, .Header = {{"Location", away + "/item"}}},
        .Times = Fault::kAlways},
       {"the request was redirected to " + away + ": "}},
      {fmt::format("env -u QX_SESSION_{} XDG_RUNTIME_DIR=$HOME/missing qx signin --raw <password", Box().Owner.UUID),
       {.Times = 0},
       {"ouldn't start daemon: "}},
  };
  Root.Write("home/password", Box().Owner.Password + "\n");
  for (const Case& each : cases) {
    HTTP().Inject(each.Does);
    const Outcome outcome = Sh(each.Script);
    HTTP().ClearFaults();
    for (const std::string& part : each.Parts) {
      EXPECT_EQ(countOf(outcome.Err, part), each.Said) << part << "\n" << outcome;
    }
  }
}

// A hostile server gets a clear error that names the limit, soon, and holds little of qx's memory.
TEST_F(Faults, HostileRepliesEndInAClearError) {
  SignIn();
  // Less than twice the limit where the reply is held: a body that grows doubles its buffer. A bomb is counted before
  // it takes any memory.
  constexpr uint64_t kHeld = 300 << 10;
  constexpr uint64_t kLittle = 64 << 10;
  struct Case {
    Fault::Kind Does;
    std::string Error;
    time::Duration Within;
    uint64_t PeakKiB = kLittle;
  };
  const Case cases[] = {
      {Fault::kHugeLength, "the reply declares 10000000000 bytes, more than the limit of 128 MiB", 10s},
      {Fault::kEndless, "the reply is more than the limit of 128 MiB", 30s, kHeld},
      {Fault::kGzipBomb, "the reply unpacks to more than the limit of 128 MiB", 30s},
      {Fault::kDrip, "the server sent fewer than 16 KiB in 30s", 100s},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.Error);
    HTTP().Inject({.Does = each.Does, .Times = Fault::kAlways});
    const time::Stopwatch stopwatch;
    const Outcome outcome = Sh("/usr/bin/time -f 'peak %M KiB' qx item list --iso-timestamps");
    const time::Duration took = stopwatch.Elapsed();
    HTTP().ClearFaults();
    EXPECT_TRUE(Failed(outcome, each.Error));
    EXPECT_LT(took, each.Within);
    // A checked build's allocator keeps freed memory aside, so there only the time counts.
    const std::string_view peak = text::Cut(text::Cut(outcome.Err, "peak ").After, " KiB").Before;
    if (!kSanitized) {
      EXPECT_LT(text::ParseUint(peak).value_or(UINT64_MAX), each.PeakKiB) << outcome;
    }
  }

  // A read, whose keysets and vaults are opened on other threads while the overview is on its way, ends as soon.
  for (const Case& each : {cases[0], cases[2]}) {
    SCOPED_TRACE(each.Error);
    HTTP().Inject({.Does = each.Does, .Times = Fault::kAlways});
    const time::Stopwatch stopwatch;
    const Outcome outcome = Sh("qx read qx://Production/Database/password");
    const time::Duration took = stopwatch.Elapsed();
    HTTP().ClearFaults();
    EXPECT_TRUE(Failed(outcome, each.Error));
    EXPECT_EQ(outcome.Out, "");
    EXPECT_LT(took, each.Within);
  }
}

// A reply that is not the route's, as large as a reply may be, is refused as it is read, not after it has been built
// into a tree; and large replies take turns, so that thirty listings at once do not hold thirty of them.
TEST_F(Faults, AReplyOfAnotherShapeCostsAFewTimesItsSize) {
  // What it measures is memory, which a checked build neither keeps small nor reads quickly.
  if (kSanitized) GTEST_SKIP() << "measures memory";
  SignIn();
  const auto notSealed = [](size_t size) {
    std::string body = R"({"kid":1,"x":[)";
    while (body.size() < size) body += "0,";
    return body + "0]}";
  };
  const auto peakMiB = [](const Outcome& outcome) {
    const std::string_view peak = text::Cut(text::Cut(outcome.Err, "peak ").After, " KiB").Before;
    return text::ParseUint(peak).value_or(UINT64_MAX) >> 10;
  };
  const std::string_view error = "the reply holds no sealed data";

  HTTP().Inject({.Route = "GET /api/v1/vaults", .Reply = {.Body = notSealed(120 << 20)}});
  const Outcome listed = Sh("/usr/bin/time -f 'peak %M KiB' qx vault list");
  EXPECT_TRUE(Failed(listed, error));
  EXPECT_THAT(listed.Err, Not(HasSubstr("unexpected end of JSON input")));
  EXPECT_LT(peakMiB(listed), 600) << listed;

  for (int i = 0; i < 40; ++i) Box().Seed.AddVault(fmt::format("Many {}", i), Box().Owner);
  HTTP().Inject({.Route = "GET /api/v1/vault/*/items/overviews",
                 .Reply = {.Body = notSealed(16 << 20)},
                 .Times = Fault::kAlways});
  const Outcome many = Sh("/usr/bin/time -f 'peak %M KiB' qx item list");
  HTTP().ClearFaults();
  EXPECT_TRUE(Failed(many, error));
  // Thirty such bodies at once would be 480 MiB. The waiting ones hold only their beginnings, and a finished one's
  // buffer goes back to the system rather than stay in its thread's arena, however the threads happen to interleave.
  EXPECT_LT(peakMiB(many), 420) << many;
}

// A server that asks for new keys before each byte is cut off after a few, one that names the host only in its
// certificate's subject is refused, and a read says why at once, with nothing on standard output.
TEST_F(Faults, TLSTricksEndInAClearError) {
  SignIn();
  const sandbox::Certificate subjectOnly = sandbox::SubjectOnlyCertificate("subject.localhost");
  Env["SSL_CERT_FILE"] = Root.Write("roots.pem", Box().Certificate.PEM + subjectOnly.PEM);
  const sandbox::Server impostor([](const sandbox::Request&) { return sandbox::Response{.Body = "{}"}; }, subjectOnly);
  const std::string item = "GET /api/v1/vault/*/item/*";
  struct Case {
    Fault Does;
    std::string Error;
  };
  const Case cases[] = {
      {{.Does = Fault::kKeyUpdateDrip, .Times = Fault::kAlways}, "tls: the peer asked for new keys more than 16 times"},
      {{.Does = Fault::kRenegotiationDrip, .Times = Fault::kAlways},
       "tls: the peer asked for new keys more than 16 times"},
      {{.Route = item,
        .Reply = {.Status = 307, .Header = {{"Location", impostor.URL("subject.localhost") + "/item"}}},
        .Times = Fault::kAlways},
       "tls: the server's certificate is not trusted: hostname mismatch"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.Error);
    HTTP().Inject(each.Does);
    const time::Stopwatch stopwatch;
    const Outcome outcome = Sh("/usr/bin/time -f 'peak %M KiB' qx read qx://Production/Database/password");
    const time::Duration took = stopwatch.Elapsed();
    HTTP().ClearFaults();
    EXPECT_TRUE(Failed(outcome, each.Error));
    EXPECT_LT(outcome.Code, 128);
    EXPECT_EQ(outcome.Out, "");
    EXPECT_LT(took, 30s + kSlack);
    const std::string_view peak = text::Cut(text::Cut(outcome.Err, "peak ").After, " KiB").Before;
    if (!kSanitized) {
      EXPECT_LT(text::ParseUint(peak).value_or(UINT64_MAX), 64 << 10) << outcome;
    }
  }
}

// Roots are read within a size and a time: a pipe fed without end, one that nobody writes and such a pipe in a hashed
// directory each end a command soon in an error that names the file, holding little of its memory.
TEST_F(Faults, RootsThatNeverEndFailSoonNamingTheirFile) {
  SignIn();
  const std::string certificate = Env["SSL_CERT_FILE"];
  const std::string hashed = Root / "hashed";
  const std::string hash(text::Trim(Sh(fmt::format("openssl x509 -hash -noout -in '{}'", certificate)).Out, "\n"));
  const std::string linked = fmt::format("{}/{}.0", hashed, hash);
  ASSERT_OK(os::Mkdir(hashed));
  for (const std::string& pipe : {Root / "endless.pem", Root / "unwritten.pem", linked}) {
    ASSERT_OK(os::Mkfifo(pipe));
  }
  struct Case {
    std::string File, Directory, Fed, Error;
  };
  const Case cases[] = {
      {Root / "endless.pem", "", Root / "endless.pem",
       fmt::format("tls: cannot read the trusted certificates of SSL_CERT_FILE \"{}\": it is larger than 16 MiB",
                   Root / "endless.pem")},
      {Root / "unwritten.pem", "", "",
       fmt::format("tls: cannot read the trusted certificates of SSL_CERT_FILE \"{}\": it did not end within 10s",
                   Root / "unwritten.pem")},
      {"", hashed, linked,
       fmt::format("tls: cannot read the trusted certificates of \"{}\": it is larger than 16 MiB", linked)},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.Error);
    Env["SSL_CERT_FILE"] = each.File;
    Env["SSL_CERT_DIR"] = each.Directory;
    const std::string feed = each.Fed.empty() ? "" : fmt::format("yes >'{}' 2>/dev/null & ", each.Fed);
    const time::Stopwatch stopwatch;
    const Outcome outcome =
        Sh(feed + "timeout -s KILL 60 /usr/bin/time -f 'peak %M KiB' qx read qx://Production/Database/password");
    EXPECT_TRUE(Failed(outcome, each.Error));
    EXPECT_EQ(outcome.Out, "");
    EXPECT_LT(stopwatch.Elapsed(), 13s + kSlack);
    const std::string_view peak = text::Cut(text::Cut(outcome.Err, "peak ").After, " KiB").Before;
    if (!kSanitized) {
      EXPECT_LT(text::ParseUint(peak).value_or(UINT64_MAX), 64 << 10) << outcome;
    }
  }

  // A regular file whose read never returns, as on a hung mount, is held to the same bound.
  const std::string hung = Root.Write("hung.pem", MUST(os::ReadFile(certificate)));
  Env["SSL_CERT_FILE"] = hung;
  Env["SSL_CERT_DIR"] = "";
  Env["HANG_IN"] = "hung.pem";
  const time::Stopwatch stopwatch;
  const Outcome outcome = Sh("timeout -s KILL 60 env " + FaultPreload() + " qx read qx://Production/Database/password");
  Env.erase("HANG_IN");
  EXPECT_TRUE(Failed(outcome, fmt::format("tls: cannot read the trusted certificates of SSL_CERT_FILE \"{}\": it did "
                                          "not end within 10s",
                                          hung)));
  EXPECT_LT(stopwatch.Elapsed(), 13s + kSlack);
}

// However many of its roots are pipes that nobody writes, and however often a directory of them is listed, a command
// waits for them once, and names each that it waited for. A directory is read as OpenSSL reads it, up to the first
// file of the hash that fails.
TEST_F(Faults, AllTheRootsOfACommandShareOneBound) {
  SignIn();
  const std::string certificate = Env["SSL_CERT_FILE"];
  const std::string hash(text::Trim(Sh(fmt::format("openssl x509 -hash -noout -in '{}'", certificate)).Out, "\n"));
  std::vector<std::string> directories;
  for (int i = 0; i < 4; ++i) {
    directories.push_back(Root / fmt::format("hashed{}", i));
    ASSERT_OK(os::Mkdir(directories.back()));
    for (int suffix = 0; suffix < (i == 0 ? 5 : 1); ++suffix) {
      ASSERT_OK(os::Mkfifo(fmt::format("{}/{}.{}", directories.back(), hash, suffix)));
    }
  }
  const auto named = [&](int i) { return Quote(fmt::format("{}/{}.0", directories[i], hash)); };
  // The first directory three times over, once with a slash after it.
  Env.erase("SSL_CERT_FILE");
  Env["SSL_CERT_DIR"] =
      fmt::format("{0}:{0}/:{0}:{1}:{2}:{3}", directories[0], directories[1], directories[2], directories[3]);
  const time::Stopwatch stopwatch;
  const Outcome outcome = Sh("timeout -s KILL 60 qx vault list");
  const time::Duration took = stopwatch.Elapsed();
  EXPECT_TRUE(
      Failed(outcome,
             fmt::format("tls: cannot read the trusted certificates of {}, {}, {} and {}: they did not end within 10s "
                         "in all",
                         named(0), named(1), named(2), named(3))))
      << outcome;
  EXPECT_THAT(outcome.Err, Not(HasSubstr(fmt::format("{}.1", hash))));
  EXPECT_EQ(outcome.Out, "");
  EXPECT_LT(took, 13s + kSlack);
}

// A system whose default directory holds a bundle and no hash links, as some distributions keep it, is trusted through
// OpenSSL's default bundle, as OpenSSL itself trusts it there; so is one where SSL_CERT_DIR names a directory without
// the root, as SSL_CERT_DIR takes the place of the default directory alone.
TEST_F(Faults, TheDefaultBundleServesWhereTheDirectoriesHaveNoLinks) {
  SignIn();
  const std::string certificate = Env["SSL_CERT_FILE"];
  const std::string bundled = Root / "bundled";
  const std::string unlinked = Root / "unlinked";
  ASSERT_OK(os::Mkdir(bundled));
  ASSERT_OK(os::Mkdir(unlinked));
  ASSERT_OK(os::WriteFile(bundled + "/ca-certificates.crt", MUST(os::ReadFile(certificate))));
  Env.erase("SSL_CERT_FILE");
  for (const std::optional<std::string>& directories : {std::optional<std::string>(), std::optional(unlinked)}) {
    SCOPED_TRACE(directories.value_or("SSL_CERT_DIR unset"));
    if (directories) {
      Env["SSL_CERT_DIR"] = *directories;
    } else {
      Env.erase("SSL_CERT_DIR");
    }
    // The default directory and bundle are OpenSSL's own, below the directory that it was built with; the bundle is a
    // link into the directory, or is bound over as well.
    const Outcome outcome = Sh(fmt::format(
        R"sh(openssl=$(openssl version -d | sed 's/^OPENSSLDIR: "\(.*\)"$/\1/')
        unshare --user --map-root-user --mount true || exit 99
        unshare --user --map-root-user --mount bash -c '
          mount --bind "$1" "$2/certs" || exit 99
          [[ $2/cert.pem -ef $1/ca-certificates.crt ]] || mount --bind "$1/ca-certificates.crt" "$2/cert.pem" || exit 99
          ls "$2/certs"
          openssl verify "$3" || exit 98
          exec qx vault list' - '{}' "$openssl" '{}')sh",
        bundled, certificate));
    if (outcome.Code == 99) GTEST_SKIP() << "no directory can be bound over the default one here: " << outcome.Err;
    ASSERT_NE(outcome.Code, 98) << "OpenSSL does not trust the sandbox there: " << outcome;
    EXPECT_EQ(outcome.Code, 0) << outcome;
    EXPECT_THAT(outcome.Out, StartsWith("ca-certificates.crt\n"));
    EXPECT_THAT(outcome.Out, HasSubstr("Production"));
  }
}

// The roots are found as OpenSSL finds them: in a mount namespace, OpenSSL's own default bundle and directory are bound
// over with each case's, and `openssl verify`, run there with the same environment, judges whether qx may trust the
// sandbox. The default bundle counts as read first, and a certificate of the subject there hides the directories; a
// variable set empty names nothing; SSL_CERT_FILE takes the default bundle's place; a missing default bundle is none.
TEST_F(Faults, FindsTheRootsAsOpenSSLDoes) {
  SignIn();
  const std::string served = Env["SSL_CERT_FILE"];
  const std::string root = MUST(os::ReadFile(served));
  // The same subject as the sandbox's, with another key.
  const std::string other = tls::Certificate::Generate({"localhost"}).PEM;
  // An authority of another subject, which a user pins.
  const std::string pinned = Root.Write("pinned.pem", sandbox::SubjectOnlyCertificate("pinned.localhost").PEM);
  struct Case {
    std::string Name;
    std::optional<std::string> Bundle;      // the default bundle, where there is one
    std::vector<std::string> Directory;     // the default directory's certificates
    std::optional<std::string> File, Dirs;  // SSL_CERT_FILE and SSL_CERT_DIR, where set; {} is the default directory
    bool Trusted;
    bool Shifted = false;  // each link of the directory numbered one higher, with none numbered 0
  };
  const Case cases[] = {
      {"the root only in the default bundle, another of its subject in the directory", root, {other}, {}, {}, true},
      {"another of the subject in the default bundle, the root in the directory", other, {root}, {}, {}, false},
      {"the root after another of its subject in the default bundle", other + root, {}, {}, {}, false},
      {"the root before another of its subject in the default bundle", root + other, {}, {}, {}, true},
      {"both in the directory", std::nullopt, {other, root}, {}, {}, false},
      {"SSL_CERT_FILE empty", root, {}, "", {}, false},
      {"SSL_CERT_FILE empty, the root in the directory", std::nullopt, {root}, "", {}, true},
      {"SSL_CERT_DIR empty", std::nullopt, {root}, {}, "", false},
      {"both empty", root, {root}, "", "", false},
      {"SSL_CERT_FILE pins another authority", root, {}, pinned, {}, false},
      {"no default bundle, the root in the directory", std::nullopt, {root}, {}, {}, true},
      {"no default bundle, and no root", std::nullopt, {}, {}, {}, false},
      {"the root's link numbered 1", std::nullopt, {root}, {}, {}, true, true},
      {"another's link numbered 1, the root's 2", std::nullopt, {other, root}, {}, {}, false, true},
      {"the root's link numbered 1, in a list of directories",
       std::nullopt,
       {root},
       {},
       "{}:/nonexistent",
       false,
       true},
      {"SSL_CERT_DIR names a file that holds the root", std::nullopt, {}, {}, served, true},
  };
  int number = 0;
  for (const Case& each : cases) {
    SCOPED_TRACE(each.Name);
    const std::string defaults = Root / fmt::format("defaults{}", number++);
    ASSERT_OK(os::MkdirAll(defaults + "/certs"));
    if (each.Bundle) {
      ASSERT_OK(os::WriteFile(defaults + "/cert.pem", *each.Bundle));
    }
    for (size_t i = 0; i < each.Directory.size(); ++i) {
      ASSERT_OK(os::WriteFile(fmt::format("{}/certs/{}.pem", defaults, i), each.Directory[i]));
    }
    ASSERT_EQ(Sh(fmt::format("openssl rehash '{}/certs'", defaults)).Code, 0);
    if (each.Shifted) {
      ASSERT_EQ(
          Sh(fmt::format("cd '{}/certs' && for link in $(ls -r *.[0-9]); do mv $link ${{link%.*}}.$((${{link##*.}} + "
                         "1)); done",
                         defaults))
              .Code,
          0);
    }
    for (const auto& [name, value] : {std::pair{"SSL_CERT_FILE", each.File}, std::pair{"SSL_CERT_DIR", each.Dirs}}) {
      if (value) {
        Env[name] = *value;
      } else {
        Env.erase(name);
      }
    }
    const Outcome outcome = Sh(fmt::format(
        R"sh(openssl=$(openssl version -d | sed 's/^OPENSSLDIR: "\(.*\)"$/\1/')
        unshare --user --map-root-user --mount true || exit 99
        unshare --user --map-root-user --mount bash -c '
          mount --bind "$1" "$2" || exit 99
          [[ ! -v SSL_CERT_DIR ]] || export SSL_CERT_DIR=${{SSL_CERT_DIR/"{{}}"/$2/certs}}
          openssl verify "$3" >/dev/null 2>&1 && echo trusted || echo refused
          exec qx vault list' - '{}' "$openssl" '{}')sh",
        defaults, served));
    if (outcome.Code == 99) GTEST_SKIP() << "no directory can be bound over the default one here: " << outcome.Err;
    const bool judged = outcome.Out.starts_with("trusted\n");
    EXPECT_EQ(judged, each.Trusted) << "OpenSSL judges otherwise: " << outcome;
    EXPECT_EQ(outcome.Code == 0, judged) << outcome;
    if (!judged) {
      EXPECT_TRUE(Failed(outcome, "tls: the server's certificate is not trusted: self-signed certificate"));
    }
  }
}

// Every part of a reply's framing is bounded: each hostile framing ends soon in an error that names what it broke, with
// nothing on standard output, no signal and little memory.
TEST_F(Faults, HostileFramingEndsInAClearError) {
  SignIn();
  ASSERT_EQ(Sh("qx document create file --vault Production").Code, 0);
  const std::string list = "qx item list --iso-timestamps";
  const std::string get = "qx document get file --vault Production";
  const std::vector<std::string> downloads = {"GET /api/v1/file/*", "GET /api/v2/file/*/*/*"};
  struct Case {
    Fault::Kind Does;
    std::string Line;
    std::string Error;
  };
  const Case cases[] = {
      {Fault::kHugeField, list, "the reply's header is larger than the limit of 1 MiB"},
      {Fault::kHugeField, get, "the reply's header is larger than the limit of 1 MiB"},
      {Fault::kEndlessChunkLine, list, "a chunk-size line of the reply is larger than the limit of 4 KiB"},
      {Fault::kLongExtensions, list, "a chunk-size line of the reply is larger than the limit of 4 KiB"},
      {Fault::kEndlessTrailers, list, "the reply's header with its trailers is larger than the limit of 1 MiB"},
      {Fault::kEndlessInterim, list, "the server sent more interim replies than the limit of 16"},
      {Fault::kUnaskedUpgrade, list,
       "the server switched protocols (101 Switching Protocols), which the request did not ask for"},
      {Fault::kUnframed, list, "the server closed the connection before the end of its reply"},
      // The document's own size is its limit, far below the 4 GiB of any download.
      {Fault::kOverlong, get, "the reply is more than the limit of 27 bytes"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(fmt::format("{}: {}", each.Line, each.Error));
    for (const std::string& route : each.Line == get ? downloads : std::vector<std::string>{"*"}) {
      HTTP().Inject({.Route = route, .Does = each.Does, .Times = Fault::kAlways});
    }
    const time::Stopwatch stopwatch;
    const Outcome outcome = Sh("/usr/bin/time -f 'peak %M KiB' " + each.Line);
    const time::Duration took = stopwatch.Elapsed();
    HTTP().ClearFaults();
    EXPECT_TRUE(Failed(outcome, each.Error)) << outcome;
    EXPECT_EQ(outcome.Out, "");
    EXPECT_THAT(outcome.Err, Not(HasSubstr("signal")));
    EXPECT_LT(took, 30s + kSlack);
    const std::string_view peak = text::Cut(text::Cut(outcome.Err, "peak ").After, " KiB").Before;
    if (!kSanitized) {
      EXPECT_LT(text::ParseUint(peak).value_or(UINT64_MAX), 64 << 10) << outcome;
    }
  }
}

class Crowd : public QxTest {
 protected:
  // They start with no daemon, and every one of them has to succeed without a word on standard error.
  void RunFifty() {
    const Outcome outcome = Sh(R"sh(
      commands=("read qx://Production/Database/password" "item get Website --vault Production" "item list" "vault list" "whoami")
      for i in {0..49}; do qx ${commands[i % 5]} >out.$i || echo "command $i failed" >&2 & done
      wait
      cat out.{0..49..5} | uniq -c)sh");
    EXPECT_EQ(outcome.Err, "");
    EXPECT_EQ(text::TrimSpace(outcome.Out), "10 db-s3cret");
  }
};

TEST_F(Crowd, SharesASavedSession) {
  SignIn();
  StopDaemon();
  RunFifty();
}

TEST_F(Crowd, SharesAServiceAccountOnANewDevice) {
  UseServiceAccount();
  RunFifty();
}

TEST_F(Crowd, SharesTheDesktopApp) {
  UseDesktopApp();
  StopDaemon();
  RunFifty();
}

}  // namespace
}  // namespace qx::e2e
