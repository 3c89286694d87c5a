/*
 * Runs the qx program against sandbox servers and checks how it resolves secret references through
 * its read, inject, run, env and item commands. The tests based on References sign in to a sample
 * account, seed vaults and items into it, and then compare output, exit codes and the HTTP
 * requests that the sandbox recorded. Those based on ZivizerBackend point qx at a second kind of
 * server through two environment variables instead of an account. Recorded requests and injected
 * faults belong to the sandbox server that a test uses, so a test that counts requests first
 * forgets the earlier ones, and a loop over faults clears each before the next.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <set>
#include <thread>

#include "base/json/record.h"
#include "base/os/file.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "core/settings/settings.h"
#include "e2e/harness.h"
#include "sandbox/zivizer/zivizer.h"
#include "support/terminal.h"

namespace qx::e2e {
namespace {

using sandbox::Fault;
using sandbox::FieldOf;
using sandbox::SectionOf;
using namespace std::string_literals;

// This is a reference and not a value: on the sample account it resolves to "db-s3cret", which is
// what the tests look for in the output.
constexpr char kPassword[] = "qx://Production/Database/password";
constexpr char kBatchRoute[] = "POST /api/v3/vault/*/items/batch";
constexpr char kUsageRoute[] = "POST /api/v3/user/itemusage";

using Table = std::vector<std::pair<std::string, std::string>>;

// Shortens the mask so that expected output stays readable in a table. Scripts compared this way
// must not print a star of their own, since it would look like a mask.
std::string withStars(std::string_view text) { return text::ReplaceAll(text, "<concealed by Torvane>", "*"); }

// The entries in /proc of a process that is not dumpable belong to root, whoever runs it; its folder may lag. A core
// dump is written just when it is dumpable.
bool isDumpable(pid_t id) {
  const std::string status = MUST(os::ReadFile(fmt::format("/proc/{}/status", id)));
  // The newline in front of the key ties it to the start of a line of the status file. Such a line
  // lists the real, effective, saved and file system IDs in that order, so index 1 is the
  // effective one: "Uid: 1000 0 0 0" gives 0.
  const auto effective = [&](std::string_view key) {
    return MUST(text::ParseInt(text::Fields(text::Cut(text::Cut(status, key).After, "\n").Before).at(1)));
  };
  const int64_t user = effective("\nUid:");
  const int64_t group = effective("\nGid:");
  // With both IDs 0 the entry would belong to root in either case, and the comparison below would
  // answer true whatever the process is. At least one of them must differ for the answer to mean
  // anything.
  EXPECT_TRUE(user != 0 || group != 0) << "root owns what is not dumpable";
  struct stat entry = {};
  EXPECT_EQ(stat(fmt::format("/proc/{}/status", id).c_str(), &entry), 0);
  // Both IDs have to match. A process of user 0 and group 65534 that is not dumpable has an entry
  // of user 0 and group 0, so the user alone would make it look dumpable.
  return entry.st_uid == user && entry.st_gid == group;
}

// The fixture for a signed-in account. Its helpers write items straight into the sandbox's
// Production vault and bypass qx, so a test can seed states such as archived or deleted items
// directly.
class References : public QxTest {
 protected:
  void SetUp() override { SignIn(); }

  sandbox::Seeder& Seed() { return Box().Seed; }

  // Puts all fields into one section without a title, so that a reference needs no section:
  // Production/title/field. The tests pass "Y" as the last argument for an archived item and "D"
  // for a deleted one. The result is the item's ID, which also works in a reference.
  std::string AddItem(std::string_view title, json::Array fields, std::string trashed = "N") {
    return Seed().PutItem(Box().Production,
                          {.Overview = json::Object{{"title", title}},
                           .Details = sandbox::LoginDetails("", "", {SectionOf("s", "", std::move(fields))}),
                           .Trashed = std::move(trashed)});
  }

  // The one field is called "value", so the secret is reached as Production/title/value.
  std::string AddSecret(std::string_view title, std::string_view value, std::string trashed = "N") {
    return AddItem(title, {FieldOf("value", "value", "concealed", value)}, std::move(trashed));
  }

  // The -n option leaves out the newline that read otherwise adds, so the result can be compared
  // with the bare value. The scheme is added here, and callers pass only the path.
  std::string Read(const std::string& reference) { return Ok({"read", "-n", "qx://" + reference}); }

  // A batch takes another road than a single read.
  Outcome Inject(const std::string& reference) {
    // Gives the whole outcome, since some callers expect a failure. The template does not end in a
    // newline but what reaches standard output does, so callers compare with the value plus "\n".
    // The option keeps warnings about special characters out of the error output.
    return Qx({"inject", "--no-warning"}, "{{ qx://" + reference + " }}");
  }

  // Lists method and path in the order of arrival, from the last ForgetRequests on. Query strings
  // are left out.
  std::vector<std::string> Routes() {
    std::vector<std::string> routes;
    for (const sandbox::Request& request : HTTP().Requests())
      routes.push_back(request.Method + " " + request.Target.Path);
    return routes;
  }
};

TEST_F(References, NameFieldsFilesAndAttributes) {
  const std::string document = Seed().AddDocument(Box().Production, "Notes", "notes.txt", "the text");
  // The field holds what AddFile returned, and its label "cert" plays no part in the references
  // below: they name the attached file by its file name.
  AddItem("Server", {FieldOf("f1", "cert", "file", Seed().AddFile("cert.pem", "the cert"))});
  // Names match in any mix of cases, IDs stand in for names, and a section may come between item
  // and field. The size of 8 is the byte count of "the text".
  const Table cases = {
      {"production/DATABASE/Password", "db-s3cret"},
      {Box().Production.UUID + "/" + Box().DatabaseID + "/port", "5432"},
      {"Production/acme.example/API/token", "tok-s3cret"},
      {"employee/Mail/password", "mail-s3cret"},
      {"Production/Notes/notes.txt", "the text"},
      {"Production/" + document + "/notes.txt?attr=SIZE", "8"},
      {"Production/Server/cert.pem", "the cert"},
      {"Production/Server/cert.pem?attribute=content", "the cert"},
      {"Production/Server/cert.pem?attribute=type", "file"},
      {"Production/Website/password?attribute=purpose", "PASSWORD"},
      {"Production/Website/one-time password?attribute=type", "OTP"},
      {"Production/Website/one-time password?attribute=id", "TOTP_code"},
  };
  // Each reference goes through both ways of fetching, which have to agree. Only the newline that
  // inject adds sets the results apart.
  for (const auto& [reference, value] : cases) {
    EXPECT_EQ(Read(reference), value) << reference;
    EXPECT_EQ(Inject(reference).Out, value + "\n") << reference;
  }

  // A code may expire between the read and the check. Starting 30 seconds back with a window of 2,
  // oathtool prints three codes, for the previous, the current and the next step, and the one read
  // may be any of them.
  const std::string code = Read("Production/Website/one-time password?attribute=otp");
  EXPECT_THAT(
      text::Lines(Shell(fmt::format("oathtool --totp -b -w 2 -N '-30 seconds' {}", sandbox::kWebsiteTOTPSecret))),
      Contains(code));

  // The service account sees Production but not the owner's personal vault, so the same kind of
  // reference now fails for want of a vault.
  UseServiceAccount();
  EXPECT_EQ(Read("Production/Database/password"), "db-s3cret");
  EXPECT_TRUE(Failed(Qx({"read", "qx://Employee/Mail/password"}), "\"Employee\" isn't a vault in this account"));
}

TEST_F(References, GiveAKeyThatOpenSSHReadsThoughAnArchivedItemSharesItsTitle) {
  const std::string pem = Shell("openssl genpkey -algorithm ed25519");
  AddItem("Key", {FieldOf("private_key", "private key", "sshKey", pem)});
  // The archived twin must not make the title ambiguous, nor be chosen in place of the live key.
  AddSecret("Key", "old", "Y");
  // With -o the secret goes to the file, and standard output carries the file's full path instead.
  EXPECT_EQ(Ok({"read", "-o", "id", "qx://Production/Key/private key?ssh-format=OpenSSH"}), Home + "/id\n");
  // Deriving the public key makes ssh-keygen parse the private one, so a wrong conversion shows up
  // here. It also rejects a key file that others can read.
  EXPECT_THAT(Sh("ssh-keygen -y -f id").Out, StartsWith("ssh-ed25519 "));
}

TEST_F(References, SayWhatIsMissingOrRefused) {
  const std::string archived = AddSecret("Old", "x", "Y");
  const std::string deleted = AddSecret("Gone", "x", "D");
  Seed().AddDocument(Box().Production, "Notes", "notes.txt", "text");
  Seed().AddVault("Staging", Box().Owner, "D");
  // The owner may manage this vault, which belongs to another user, but has no right to read it.
  // It can therefore be found and named in the message although its items stay closed.
  const local::DecryptedVault managed = Seed().AddVault("Managed", Box().Robot);
  Seed().Grant(managed, Box().Owner, sandbox::kManage);
  const std::string inactive = ", because it has been deleted or archived.";

  struct Case {
    // Batched takes the text of Single unless a case gives its own, so a third string appears only
    // where inject words the error differently.
    std::string Reference, Single, Batched = Single;
  };
  // The archived item shows how the lookup matters: by title a single read does not find it at
  // all, while by ID it is found and then refused as inactive. The first reference has one slash
  // where two are the least, which is refused as badly formed.
  const Case cases[] = {
      {"Production/Database", "invalid secret reference 'qx://Production/Database': too few '/'"},
      {"Nowhere/a/b", "\"Nowhere\" isn't a vault in this account. Specify the vault with its ID or name."},
      {"Staging/a/b", "'qx://Staging/a/b': This operation cannot be performed on Torvane Environments\n",
       " this operation cannot be performed on Torvane Environments\n"},
      {managed.UUID + "/a/b", "You don't have read access to the \"Managed\" vault.",
       "you don't have read access to the \"Managed\" vault"},
      {"Production/Old/value",
       "could not get item Production/Old: \"Old\" isn't an item in the \"Production\" vault. Specify",
       "could not resolve item UUID for item Old: could not find item Old in vault " + Box().Production.UUID +
           inactive},
      {"Production/" + archived + "/value", archived + " in vault Production" + inactive},
      {"Production/" + deleted + "/value", "isn't an item in the \"Production\" vault.",
       "could not find items: " + deleted},
      {"Production/Website/API/port", "item 'Production/Website' does not have a field 'API.port'"},
      {"Production/Notes/any/notes.txt", "does not have a field 'any.notes.txt'"},
      {"Production/Website/password?Attribute=id", "unknown query parameter key: 'Attribute'"},
      {"Production/Website/password?attr=size",
       "value 'size' for key 'attr'. Supported values for this key are: value, type, title, id, designation, otp"},
      {"Production/Website/password?attr=otp", "cannot generate a TOTP code from empty fields"},
      {"Production/Website/password?ssh-format=openssh", "can only be used on SSH private key fields"},
      {"Production/Notes/notes.txt?ssh-format=openssh", "unknown query parameter key: 'ssh-format'"},
  };
  for (const Case& each : cases) {
    // A failed read exits with 1 and leaves standard output empty, so a script that captures the
    // output gets no partial secret.
    const Outcome read = Qx({"read", "qx://" + each.Reference});
    EXPECT_TRUE(Failed(read, each.Single));
    EXPECT_EQ(read.Code, 1);
    EXPECT_EQ(read.Out, "");
    EXPECT_TRUE(Failed(Inject(each.Reference), each.Batched));
  }
}

// The service no longer gives a deleted item, but the cache keeps what the deletion wrote.
TEST_F(References, NeverReachADeletedItemByItsID) {
  const std::string id = AddSecret("Gone", "s3cret");
  // Reads the item once while it is still live, before the deletion by ID.
  Ok({"item", "get", "Gone"});
  Ok({"item", "delete", id});
  const std::string noItem = "\"" + id + "\" isn't an item in ";
  const std::string reference = "Production/" + id + "/value";
  // Four ways to the same ID follow: a search through all vaults, a search in one vault that
  // admits archived items, a read with an attribute and a batch. None may bring the item back, and
  // a deleted item does not count as archived.
  EXPECT_TRUE(Failed(Qx({"item", "get", id}), noItem + "any vault.\n"));
  EXPECT_TRUE(Failed(Qx({"item", "get", id, "--vault", "Production", "--include-archive"}),
                     noItem + "the \"Production\" vault (including Archived items).\n"));
  EXPECT_TRUE(Failed(Qx({"read", "qx://" + reference + "?attr=value"}), noItem + "the \"Production\" vault.\n"));
  EXPECT_TRUE(Failed(Inject(reference), "because it has been deleted or archived"));
}

TEST_F(References, ListTheCandidatesOfAnAmbiguousName) {
  // Differs from the sample item "Database" in case alone. Since titles match in any case, even
  // the exact spelling in the references below fits both.
  const std::string twin = AddSecret("database", "x");
  for (const Outcome& outcome : {Qx({"read", kPassword}), Inject("Production/Database/password")}) {
    EXPECT_TRUE(
        Failed(outcome, "More than one item matches \"Database\". Try again and specify the item by its ID: \n"));
    EXPECT_TRUE(Failed(outcome, "\t* for the item \"database\" in vault Production: " + twin + "\n"));
    EXPECT_TRUE(Failed(outcome, "\t* for the item \"Database\" in vault Production: " + Box().DatabaseID + "\n"));
  }

  // Both fields sit in the same section with the same label, so no longer reference could tell
  // them apart by name.
  AddItem("Twice", {FieldOf("a", "pin", "string", "1"), FieldOf("b", "pin", "string", "2")});
  EXPECT_TRUE(Failed(Qx({"read", "qx://Production/Twice/pin"}), "more than one"));

  // Here a document's own file and a field in a section without a title are both called "key", so
  // one path fits a file and a field at once.
  Seed().PutItem(
      Box().Production,
      {.Category = "006",
       .Overview = json::Object{{"title", "Both"}},
       .Details = json::Object{{"documentAttributes", Seed().AddFile("key", "file")},
                               {"sections", json::Array{SectionOf("", "", {FieldOf("k", "key", "string", "1")})}}}});
  EXPECT_TRUE(Failed(Qx({"read", "qx://Production/Both/key"}), "the item has more than one matching \"key\" field"));

  // An earlier reference to one of the two by its ID settles their exact name, and no other spelling of it.
  const std::string other = Seed().AddVault("production", Box().Owner).UUID;
  // Puts a reference by ID in front. Two vaults now match "Production" when case is ignored, and
  // this earlier reference is what lets the exact name after it resolve.
  const std::string byID = "{{ qx://" + Box().Production.UUID + "/Website/password }} ";
  EXPECT_EQ(Ok({"inject"}, byID + "{{ qx://Production/Website/password }}"), "web-s3cret web-s3cret\n");
  const Outcome outcome = Qx({"inject"}, byID + "{{ qx://PRODUCTION/Website/password }}");
  EXPECT_TRUE(
      Failed(outcome, "More than one vault matches \"PRODUCTION\". Try again and specify the vault by its ID: \n"));
  // Vault candidates are listed under the spelling that was asked for, here in capitals, whereas
  // the item candidates above appear under their own titles.
  EXPECT_TRUE(Failed(outcome, "\t* for the vault \"PRODUCTION\": " + other + "\n"));
}

TEST_F(References, ListTheCandidatesOfAnAmbiguousIDPersonalVaultOrServiceAccount) {
  // The third argument forces an ID that is already taken in another vault, so here even an ID is
  // ambiguous and only the vault can decide.
  Seed().PutItem(Box().Shared, {.Overview = json::Object{{"title", "Copy"}}}, Box().DatabaseID);
  const Outcome item = Qx({"item", "get", Box().DatabaseID});
  EXPECT_TRUE(Failed(item, "More than one item with ID \"" + Box().DatabaseID +
                               "\" exist. Try again and specify the item's vault: \n"));
  // The candidate line ends in the option that settles the choice, which the user can add to the
  // command as it stands.
  EXPECT_TRUE(Failed(item, "\t* for the item \"Database\" in vault Production: --vault " + Box().Production.UUID));
  EXPECT_TRUE(Failed(item, "\t* for the item \"Copy\" in vault Shared: --vault " + Box().Shared.UUID + "\n"));

  // The personal vault of a business account answers to "Employee" too.
  const std::string named = Seed().AddVault("Employee", Box().Owner).UUID;
  // The lower-case word fits two vaults: the personal one, by the name it answers to, and the
  // newly seeded one, by its title.
  const Outcome vault = Qx({"vault", "get", "employee"});
  EXPECT_TRUE(Failed(vault, "More than one vault matches \"employee\". Try again and specify the vault by its ID: \n"));
  EXPECT_TRUE(Failed(vault, "\t* for the vault \"employee\": " + Box().Personal.UUID + "\n"));
  EXPECT_TRUE(Failed(vault, "\t* for the vault \"employee\": " + named + "\n"));

  const std::string twin = Seed().AddServiceAccount("Twin").UUID;
  const std::string other = Seed().AddServiceAccount("twin").UUID;
  const Outcome account = Qx({"service-account", "ratelimit", "TWIN"});
  EXPECT_TRUE(Failed(account,
                     "More than one service account matches \"TWIN\". Try again and specify the service account by "
                     "its UUID: \n\t* for the service account created on \""));
  // Only the line's beginning and its end with the ID are compared. The creation time between them
  // and the order of the two candidates are left open.
  for (const std::string& id : {twin, other}) EXPECT_TRUE(Failed(account, "\": \"" + id + "\"\n"));
}

TEST_F(References, AreFetchedInBatchesAndThenNotAgain) {
  std::string input, expected;
  for (int i = 0; i < 120; ++i) {
    // There are 120 items with two references to each. The quadruple braces are format escapes and
    // come out as the double braces of a template.
    Seed().AddLogin(Box().Production, fmt::format("n{}", i), fmt::format("u{}", i), fmt::format("p{}", i));
    input += fmt::format("{{{{ qx://Production/n{0}/username }}}} {{{{ qx://Production/n{0}/password }}}}\n", i);
    expected += fmt::format("u{0} p{0}\n", i);
  }
  EXPECT_EQ(Ok({"inject"}, input), expected);
  std::vector<size_t> sizes;
  for (const sandbox::Request& request : HTTP().Requests(kBatchRoute)) {
    // Counts the item IDs in each batch. The 240 references become 120 IDs, sent as 50, 50 and 20,
    // so the two fields of an item share one fetch.
    sizes.push_back(MUST(Box().Service.OpenBody(request))["itemUuids"].Elements().size());
  }
  EXPECT_THAT(sizes, ElementsAre(50, 50, 20));
  // Usage is recorded once for an item and not once for each reference to it.
  EXPECT_THAT(Box().Service.Lock()->Usage, SizeIs(120));

  HTTP().ForgetRequests();
  EXPECT_EQ(Ok({"inject"}, input), expected);
  // The second run takes all 120 items from the cache. What remains is the overview, which tells
  // whether anything changed, and three usage reports; a batch request here would mean that the
  // cache was not used.
  EXPECT_THAT(Routes(), ElementsAre("GET /api/v2/overview", kUsageRoute, kUsageRoute, kUsageRoute));
}

// Without an overview there is no cache and no usage report, and every read goes on.
TEST_F(References, AFailingOverviewStopsNoRead) {
  // The fault stays for the whole test, so a repeated request fails as well and qx has to manage
  // without the overview.
  HTTP().Inject({.Route = "GET /api/v2/overview",
                 .Reply = {.Status = 500, .Body = R"({"reason":"internal"})"},
                 .Times = Fault::kAlways});
  for (const char* cache : {"", " --cache=false"}) {
    // Covers a single read, an item lookup and a batch, each with the cache on and off.
    for (const std::string& script :
         {fmt::format("qx read{} {}", cache, kPassword),
          fmt::format("qx item get Database --vault Production --fields password --reveal{}", cache),
          fmt::format("echo '{{{{ {} }}}}' | qx inject{}", kPassword, cache)}) {
      const Outcome outcome = Sh(script);
      EXPECT_EQ(outcome.Code, 0) << script << "\n" << outcome;
      EXPECT_EQ(text::TrimRight(outcome.Out, "\n"), "db-s3cret") << script;
    }
  }
  // Looks back over all six runs: none of them sent a usage report.
  EXPECT_THAT(HTTP().Requests(kUsageRoute), IsEmpty());
}

// Each spelling of a vault is a lookup of its own, and so a batch of its own; its ID, or its exact name once found,
// is no new spelling.
TEST_F(References, AVaultSpelledTwoWaysIsFetchedTwiceButByItsIDOrNameOnce) {
  const std::string id = Box().Production.UUID;
  // The order within a pair matters. "production" first resolves to the vault whose exact name is
  // "Production", so that name is then known and one batch serves both. The other way round,
  // "production" is still a spelling that has not been looked up, which makes two.
  const struct {
    std::string First, Second;
    size_t Batches;
  } cases[] = {
      {"Production", "production", 2}, {"Production", id, 1}, {id, "Production", 1}, {"production", "Production", 1}};
  for (const auto& [first, second, batches] : cases) {
    const std::string input =
        "{{ qx://" + first + "/Database/username }} {{ qx://" + second + "/Database/password }}\n";
    HTTP().ForgetRequests();
    EXPECT_EQ(Ok({"inject", "--cache=false"}, input), "app db-s3cret\n") << input;
    const std::vector<sandbox::Request> sent = HTTP().Requests(kBatchRoute);
    // Has to stop the test on a mismatch, because front and back below need a list that is not
    // empty.
    ASSERT_THAT(sent, SizeIs(batches)) << input;
    // The vault is part of the path, so equal paths show that both spellings led to the same
    // vault.
    EXPECT_EQ(sent.front().Target.Path, sent.back().Target.Path) << input;
  }
}

TEST_F(References, AWarmReadFetchesNothingButSeesAChange) {
  const std::string id = AddSecret("Token", "first");
  EXPECT_EQ(Read("Production/Token/value"), "first");
  HTTP().ForgetRequests();
  EXPECT_EQ(Read("Production/Token/value"), "first");
  // A warm read still asks for the overview and reports its use, but requests neither the vault
  // nor the item.
  EXPECT_THAT(Routes(), ElementsAre("GET /api/v2/overview", kUsageRoute));

  // Passing the existing ID replaces the item instead of adding a second one. The new content has
  // a login password in place of the field "value", so the next read names another field.
  Seed().PutItem(Box().Production,
                 {.Overview = json::Object{{"title", "Token"}}, .Details = sandbox::LoginDetails("", "second")}, id);
  EXPECT_EQ(Read("Production/Token/password"), "second");
}

// With the daemon's listing of every vault, a vault named by its ID is the only one opened ahead of the overview, while
// a name still opens them all.
TEST_F(References, AWarmReadOpensAheadOnlyTheVaultsThatItNames) {
  const size_t vaults = Json({"vault", "list"}).Elements().size();
  // With a single vault, "1" and "all of them" would look the same in the debug output, and the
  // test could not tell the two behaviours apart.
  ASSERT_GT(vaults, 2u);
  const std::string byID = "qx://" + Box().Production.UUID + "/Database/password";
  const auto openedAhead = [&](const Args& args) {
    const Outcome outcome = Qx(args);
    EXPECT_EQ(outcome.Out, "db-s3cret\n");
    // Takes the number between two fixed phrases of the debug output: "keysets and 1 vaults opened
    // ahead" gives "1".
    return std::string(text::Cut(text::Cut(outcome.Err, "keysets and ").After, " vaults opened ahead").Before);
  };
  // This read is not measured. It comes first so that the daemon is warm for those that follow.
  Ok({"read", byID});
  EXPECT_EQ(openedAhead({"read", "--debug", byID}), "1");
  EXPECT_EQ(openedAhead({"read", "--debug", kPassword}), std::to_string(vaults));

  Env["SECRET"] = byID;
  // Masking has to be off, since the helper expects the plain value on standard output.
  EXPECT_EQ(openedAhead({"run", "--debug", "--no-masking", "--", "printenv", "SECRET"}), "1");
  EXPECT_EQ(openedAhead({"item", "get", "--debug", "Database", "--vault", Box().Production.UUID, "--fields", "password",
                         "--reveal"}),
            "1");
}

TEST_F(References, AColdReadUsesOneConnectionAndRepeatsNoRequest) {
  // Drops what the sign-in sent, so that the counts below belong to the one read.
  HTTP().ForgetRequests();
  Ok({"read", "--cache=false", kPassword});
  std::set<int> connections;
  for (const sandbox::Request& request : HTTP().Requests()) connections.insert(request.Connection);
  EXPECT_THAT(connections, SizeIs(1));
  const std::vector<std::string> routes = Routes();
  // A set drops duplicates, so equal sizes mean that no method and path occurred twice. The exact
  // count of six below makes an added round trip noticeable.
  EXPECT_THAT(std::set(routes.begin(), routes.end()), SizeIs(routes.size()));
  EXPECT_THAT(routes, SizeIs(6));
}

TEST_F(References, ASilentUsageRouteDelaysTheExitByASecond) {
  // Warms the cache, so that the timed read has little to wait for besides the usage report.
  Ok({"read", kPassword});
  HTTP().Inject({.Route = kUsageRoute, .Does = Fault::kStall, .Times = Fault::kAlways});
  const time::Stopwatch stopwatch;
  EXPECT_EQ(Ok({"read", kPassword}), "db-s3cret\n");
  // The lower bound shows that qx gives the report a chance, the upper one that it gives up after
  // about a second. The secret itself is printed either way.
  EXPECT_GT(stopwatch.Elapsed(), 900ms);
  EXPECT_LT(stopwatch.Elapsed(), 1900ms + kSlack);
}

TEST_F(References, DamagedRepliesAreErrors) {
  // The text is 400 bytes long.
  Seed().AddDocument(Box().Production, "Notes", "notes.txt", text::Repeat("text", 100));
  const Fault faults[] = {{.Does = Fault::kTruncate},
                          {.Does = Fault::kCorrupt},
                          {.Does = Fault::kHangUp},
                          {.Reply = {.Body = "<html>"}},
                          {.Reply = {.Status = 502, .Body = "<html>"}}};
  // The routes stand for three stages of one read: the list of vaults, the item and the file's
  // content. With five kinds of damage this makes 15 runs.
  for (const char* route : {"GET /api/v1/vaults", "GET /api/v1/vault/*/item/*", "GET /api/v2/file/*/*/*"}) {
    // Taken by value, because the route and the repetition are filled in for each run.
    for (Fault fault : faults) {
      fault.Route = route;
      fault.Times = Fault::kAlways;
      HTTP().Inject(fault);
      const Outcome outcome = Qx({"read", "--cache=false", "qx://Production/Notes/notes.txt"});
      EXPECT_TRUE(Failed(outcome, "could not read secret 'qx://Production/Notes/notes.txt': ")) << route;
      // Damage at the last stage must not leave part of the file on standard output either.
      EXPECT_EQ(outcome.Out, "");
      // The fault repeats without end, so it would otherwise still be in force when the next case
      // runs.
      HTTP().ClearFaults();
    }
  }
}

TEST_F(References, ReadAndInjectWriteExactBytesExceptToATerminal) {
  // The suffix makes a string that keeps the zero byte; a plain literal would end there. It holds
  // a terminal's code for clearing the screen, followed by NUL and "b".
  const std::string value = "a\x1b[2J\0b"s;
  AddSecret("Odd", value);
  AddSecret("Line", "line\n");
  // A value that already ends in a newline gets no second one.
  EXPECT_EQ(Ok({"read", "qx://Production/Line/value"}), "line\n");
  for (const std::string command :
       {"qx read qx://Production/Odd/value", "echo qx://Production/Odd/value | qx inject"}) {
    // Three destinations that are not terminals follow: a pipe, a file and a device that is always
    // full. The first two receive the bytes unchanged, and the third shows that a failed write is
    // reported and not lost.
    EXPECT_EQ(Sh(command).Out, value + "\n");
    EXPECT_EQ(Sh(command + " >out && cat out").Out, value + "\n");
    EXPECT_TRUE(Failed(Sh(command + " >/dev/full"), "no space left on device"));

    Terminal terminal(CommandOf({"sh", "-c", command}));
    EXPECT_EQ(terminal.Wait().Code, 0);
    // On a terminal the escape and the NUL are dropped while the printable rest stays, so "a",
    // ESC, "[2J", NUL, "b" shows as "a[2Jb" and the screen is not cleared.
    EXPECT_THAT(terminal.Transcript(), StartsWith("a[2Jb\n"));
  }
}

TEST_F(References, AFileIsReplacedOnlyWithConsent) {
  const std::string path = Home + "/out";
  EXPECT_EQ(Ok({"read", "-o", "out", kPassword}), path + "\n");
  // A new file can be read and written by its owner alone, although no mode was given.
  EXPECT_EQ(MUST(os::Stat(path)).Permissions(), 0600u);

  const Args again = {"read", "-o", "out", "qx://Production/Database/port"};
  // Without a terminal there is nobody to ask, so the command fails instead of overwriting. On a
  // terminal it asks, and a "no" ends with exit code 0 and the old content in place.
  EXPECT_TRUE(Failed(Qx(again), "cannot prompt for confirmation. Use the '-f' or '--force' flag"));
  Terminal terminal(CommandOf({"qx", again[0], again[1], again[2], again[3]}));
  terminal.SendLine("n");
  terminal.Expect("Aborting.");
  EXPECT_EQ(terminal.Wait().Code, 0);
  EXPECT_EQ(MUST(os::ReadFile(path)), "db-s3cret");

  Env["STAGE"] = "Production";
  // The variable inside the reference is expanded before the lookup, giving
  // Production/Database/port. The forced overwrite also applies the requested mode, read as octal,
  // to the file that is already there.
  Ok({"inject", "-i", Root.Write("in", "port={{ qx://$STAGE/Database/port }}"), "-o", "out", "-f", "--file-mode",
      "400"});
  EXPECT_EQ(MUST(os::ReadFile(path)), "port=5432");
  EXPECT_EQ(MUST(os::Stat(path)).Permissions(), 0400u);
}

TEST_F(References, InjectWarnsOfValuesThatCouldChangeTheStructure) {
  AddSecret("A", "a: b");
  AddSecret("B", "$b");
  // Names the same secret twice, to show that a warning mentions it once.
  const std::string one = "{{ qx://Production/A/value }}{{ qx://Production/A/value }}";
  const std::string two = one + "{{ qx://Production/B/value }}";

  const Outcome warned = Qx({"inject"}, one);
  EXPECT_EQ(warned.Out, "a: ba: b\n");
  EXPECT_EQ(
      warned.Err,
      "WARNING: the value of \"qx://Production/A/value\" contains characters that could change the structure of the "
      "output. 'qx inject' wrote it unchanged. To exit with an error instead, use '--strict'.\n");

  const Outcome strict = Qx({"inject", "--strict", "--debug", "-o", "out"}, two);
  EXPECT_TRUE(
      Failed(strict, "the values of \"qx://Production/A/value\", \"qx://Production/B/value\" contain characters"));
  // Debug output names the kind of character that was found. The check after it makes sure that
  // the value itself does not appear in the errors.
  EXPECT_TRUE(Failed(strict, "the value of \"qx://Production/A/value\" contains: YAML mapping indicator"));
  EXPECT_THAT(strict.Err, Not(HasSubstr("a: b")));
  // Strict mode refuses before anything is written, so not even an empty file is left.
  EXPECT_FALSE(os::Exists(Home + "/out"));

  Env["QX_INJECT_NO_WARNING"] = "yes";
  EXPECT_EQ(Qx({"inject"}, two).Err, "");
  // Redirecting from a regular file does not count as data on standard input. A template comes
  // through a pipe or with -i.
  EXPECT_TRUE(Failed(Sh("echo text >in; qx inject <in"), "expected data on stdin but none found"));
  EXPECT_TRUE(Failed(Qx({"inject", "-i", "missing"}), "could not read the input file missing: "));
}

TEST_F(References, RunLayersResolvesAndMasks) {
  // All three variables start as the same reference, so the output shows which layer won. A keeps
  // it, B becomes "one" from the first file, and C is set by the first file and again by the
  // second, which expands $ITEM to "Website".
  Env["A"] = Env["B"] = Env["C"] = kPassword;
  Env["ITEM"] = "Website";
  const std::string first = Root.Write("first", "B=one\nC=one\n");
  const std::string second = Root.Write("second", "C=qx://Production/$ITEM/password\n");
  const Args args = {
      "run", "--env-file", first, "--env-file", second, "--", "sh", "-c", "echo $A $B $C; echo $A >&2; exit 7"};

  const Outcome masked = Qx(args);
  EXPECT_EQ(masked.Code, 7);
  EXPECT_EQ(masked.Out, "<concealed by Torvane> one <concealed by Torvane>\n");
  EXPECT_EQ(masked.Err, "<concealed by Torvane>\n");
  // A child killed by a signal gives 255, not the shell's usual 128 plus the signal number.
  EXPECT_EQ(Qx({"run", "--", "sh", "-c", "kill -9 $$"}).Code, 255);
  EXPECT_EQ(Ok({"run", "--", "cat"}, "input"), "input");
  // The child writes without end, so this finishes only if the closed pipe makes it all the way
  // back through qx.
  EXPECT_EQ(Sh("qx run -- yes | head -n 1").Out, "y\n");
  // The child holds the three standard descriptors and nothing that qx has open itself.
  EXPECT_EQ(Ok({"run", "--", "sh", "-c", "ls /proc/$$/fd"}), "0\n1\n2\n");

  Env["QX_RUN_NO_MASKING"] = "on";
  EXPECT_EQ(Qx(args).Out, "db-s3cret one web-s3cret\n");

  // An environment value ends at its first NUL, so the child would see just "before". The run is
  // refused instead, and the empty output shows that the child did not start.
  AddSecret("Cut", "before\0after"s);
  Env["A"] = "qx://Production/Cut/value";
  const Outcome refused = Qx(args);
  EXPECT_TRUE(Failed(refused, "environment variable \"A\" contains NUL"));
  EXPECT_EQ(refused.Out, "");
}

TEST_F(References, RunHandsOverFilesThroughPipes) {
  // The comma in the file name would end the field in the option's comma-separated list, which is
  // why the whole source element is quoted below.
  const std::string source = Root.Write("a,b.tpl", "port={{ qx://Production/Database/port }}");
  const Outcome outcome = Qx({"run", "--inject-file", "src="s + kPassword + ",dst=key", "--inject-file",
                              "\"source=" + source + "\",destination=conf,file-mode=400", "--", "sh", "-c",
                              "stat -c '%F %a' key conf; cat key conf; exit 3"});
  // The secrets arrive through named pipes, with mode 600 unless another is given. The contents
  // run together because neither ends in a newline.
  EXPECT_EQ(outcome.Out, "fifo 600\nfifo 400\ndb-s3cretport=5432");
  EXPECT_EQ(outcome.Code, 3);
  EXPECT_FALSE(os::Exists(Home + "/key") || os::Exists(Home + "/conf"));
  // "./key" and "key" are the same path. The later option wins, so the port is read and not the
  // password.
  EXPECT_EQ(Ok({"run", "--inject-file", "src="s + kPassword + ",dst=./key", "--inject-file",
                "src=qx://Production/Database/port,dst=key", "--", "cat", "key"}),
            "5432");

  // Modes are read as octal. 9 is no octal digit, and 40000000000 is 4 times 8 to the 10th, or 2
  // to the 32nd, which is one more than 32 bits can hold.
  const Table refused = {
      {"src="s + kPassword, "missing destination"},
      {"dst=key", "missing source"},
      {"mode=600", "`mode` is not a valid key"},
      {"key", "invalid field 'key', must be a key=value pair"},
      {"dst=\"key\"", "an element that holds a quote must be quoted"},
      {"file-mode=9", "parsing \"9\": invalid syntax"},
      {"file-mode=40000000000", "parsing \"40000000000\": value out of range"},
  };
  for (const auto& [value, message] : refused) {
    EXPECT_TRUE(Failed(Qx({"run", "--inject-file", value, "--", "true"}), "invalid --inject-file flag: " + message));
  }
}

TEST_F(References, RunMasksWhatASlowChildWrites) {
  // Two characters of three bytes each begin this secret, so that a write can end in the middle of
  // one.
  AddSecret("Wide", "\xe6\x97\xa5\xe6\x9c\xac-s3cret");
  Env["S"] = "qx://Production/Website/password";
  Env["W"] = "qx://Production/Wide/value";
  // A secret is masked even when it arrives in pieces. The third case breaks off after two of the
  // first character's three bytes. In the last, "web-" could begin the secret: the first one is
  // held back until the rest comes, and the final one is printed when the output ends.
  const Table cases = {
      {"printf web-; sleep 0.06; printf s3cret", "*"},
      {"for c in w e b - s 3 c r e t; do printf $c; sleep 0.02; done; echo", "*\n"},
      {R"(printf '\346\227'; sleep 0.06; printf '\245\346\234\254-s3'; sleep 0.06; printf 'cret!')", "*!"},
      {"printf 'a web-'; sleep 0.3; printf 's3cret web-'", "a * web-"},
  };
  for (const auto& [script, shown] : cases) {
    EXPECT_EQ(withStars(Ok({"run", "--", "sh", "-c", script})), shown) << script;
    // The same script with its output sent to standard error, which is masked as well.
    const Outcome onStderr = Qx({"run", "--", "sh", "-c", "(" + script + ") >&2"});
    EXPECT_EQ(withStars(onStderr.Err), shown) << script;
  }
}

// The terminal sends its interrupt to the child as well; a second one means "abort now" to many programs. An interrupt
// that another process sends to qx alone is passed on, and so is the terminal's to a child that has left qx's group.
TEST_F(References, RunLetsTheChildHaveOneInterruptAndRelaysWhatQxIsSent) {
  Env["S"] = kPassword;
  Env["PERL_SIGNALS"] = "unsafe";  // a handler for each signal that arrives
  // Counts interrupts without ending on them, and reports the count when it is told to terminate.
  // Output is unbuffered, so "ready" appears as soon as the handlers are in place.
  const std::string counter = R"($| = 1; $n = 0; $SIG{INT} = sub { $n++ };
      $SIG{TERM} = sub { print "interrupts: $n\n"; exit 5 }; print "ready\n"; sleep 1 while 1)";
  const struct {
    std::string Masking;
    bool OwnGroup;
  } cases[] = {{"--no-masking=false", false}, {"--no-masking", false}, {"--no-masking", true}};
  for (const auto& [masking, ownGroup] : cases) {
    SCOPED_TRACE(masking + (ownGroup ? " setsid" : ""));
    Args run = {"qx", "run", masking, "--", "perl", "-e", counter};
    // Position 4 is right behind the "--", so setsid becomes the child's command and starts perl
    // in a session of its own, out of reach of the terminal's interrupt.
    if (ownGroup) run.insert(run.begin() + 4, "setsid");
    Terminal terminal(CommandOf(run));
    terminal.Expect("ready");
    terminal.Send(keys::kCtrlC);
    // Signals of one kind that are still pending merge into one. The pause lets the first
    // interrupt be counted before the next is sent.
    std::this_thread::sleep_for(300ms);
    kill(terminal.ID(), SIGINT);
    std::this_thread::sleep_for(300ms);
    kill(terminal.ID(), SIGTERM);
    terminal.Expect("interrupts: ");
    EXPECT_EQ(terminal.Wait().Code, 5);
    // One interrupt came from the terminal and one from kill. Three would mean that qx passed on
    // the terminal's although the child already had it, and one that an interrupt was lost.
    EXPECT_THAT(terminal.Transcript(), HasSubstr("interrupts: 2\n"));
  }
}

// A signal that cannot be passed on, as to a child of another user, is said, and the child goes on.
TEST_F(References, RunSaysWhyASignalDidNotReachTheChild) {
  // The preloaded library applies to qx, and env removes it for the child so that the child's own
  // kill still works. The child signals its parent, which is qx, and then sleeps to give it time
  // to report the failure.
  const Outcome outcome = Sh(fmt::format(
      "NO_KILL=1 {} qx run -- env -u LD_PRELOAD sh -c 'kill -TERM $PPID; sleep 0.5; echo went on'", FaultPreload()));
  EXPECT_EQ(outcome.Out, "went on\n");
  EXPECT_EQ(outcome.Err, "error while propagating signal to process: operation not permitted\n");
  EXPECT_EQ(outcome.Code, 0);
}

TEST_F(References, RunKeepsQxAndItsDaemonButNotTheChildOutOfCoreDumps) {
  Env["S"] = kPassword;
  const std::string pidFile = Env["XDG_RUNTIME_DIR"] + "/qx-daemon.pid";
  StopDaemon();  // that of the sign-in, which ran as root
  // Otherwise the loop below could read the ID of the stopped daemon instead of waiting for the
  // new one.
  MUST(os::Remove(pidFile));
  // Another group than root's tells a dumpable process of root from one that is not.
  Args run = {"qx", "run", "--", "sh", "-c", "echo child $$.; read line"};
  if (getuid() == 0) run.insert(run.begin(), {"setpriv", "--regid=65534", "--clear-groups"});
  Terminal terminal(CommandOf(run));
  terminal.Expect("child ");
  // The full stop printed after the ID marks its end. Without waiting for it, the transcript could
  // hold just the first digits.
  terminal.Expect(".");
  const std::string transcript = terminal.Transcript();
  const std::string_view shown = text::Cut(text::Cut(transcript, "child ").After, ".").Before;
  const auto child = static_cast<pid_t>(MUST(text::ParseInt(shown)));
  EXPECT_TRUE(isDumpable(child));
  // The terminal's process is qx itself, because setpriv replaces itself with the program that it
  // starts.
  EXPECT_FALSE(isDumpable(terminal.ID()));

  Result<int64_t> daemon = Fail("no daemon");
  // Waits up to 10 seconds, 200 times 50 ms. A file that is missing or still empty does not parse
  // as a number, and so counts as "not yet".
  for (int attempt = 0; attempt < 200 && !daemon; ++attempt) {
    daemon = text::ParseInt(os::ReadFile(pidFile).value_or(""));
    if (!daemon) std::this_thread::sleep_for(50ms);
  }
  EXPECT_FALSE(isDumpable(static_cast<pid_t>(MUST(std::move(daemon)))));
  // The empty line answers the child's read and lets it finish.
  terminal.SendLine("");
  EXPECT_TRUE(terminal.Wait().Success());
}

TEST_F(References, RefuseEndlessLocalInput) {
  const Table cases = {
      {"qx run --env-file /dev/zero -- true", "/dev/zero is larger than 16 MiB"},
      {"qx inject -i /dev/zero", "/dev/zero is larger than 64 MiB"},
      {"cat /dev/zero | qx inject", "the template on standard input is larger than 64 MiB"},
      {"qx run --inject-file src=/dev/zero,dst=key -- true", "/dev/zero is larger than 64 MiB"},
  };
  for (const auto& [script, message] : cases) {
    const Outcome outcome = Sh(script);
    EXPECT_TRUE(Failed(outcome, message)) << script;
    // A refusal has to stay short, which also shows that the input is not echoed in it.
    EXPECT_LT(outcome.Err.size(), 500U) << script;
  }
}

TEST_F(References, RunObeysTheTerminalsKeys) {
  Env["SECRET"] = kPassword;
  Env["PS1"] = "prompt> ";
  Terminal shell(CommandOf({"bash", "--norc", "-i"}));
  // The file option is there for the check at the end: its pipe has to be gone although the run
  // was stopped, resumed and interrupted.
  shell.SendLine(R"(qx run --inject-file src=$SECRET,dst=key -- sh -c 'echo $SECRET; read a; echo got-$a; read b')");
  shell.Expect("<concealed by Torvane>");
  // Stopping has to reach the shell as it would for any program, which then announces the job and
  // prompts again.
  shell.Send(keys::kCtrlZ);
  shell.Expect("Stopped");
  shell.Expect("prompt> ");
  // The shell sees qx stop. Until the child has stopped too, its read may still take a character of what is typed.
  shell.SendLine("    fg");
  shell.Expect("qx run");
  shell.SendLine("it");
  shell.Expect("got-it");
  // The child does not handle the interrupt and dies of it while waiting at the second read, hence
  // the status of 255.
  shell.Send(keys::kCtrlC);
  shell.Expect("prompt> ");
  shell.SendLine("echo status-$?");
  shell.Expect("status-255");
  EXPECT_FALSE(os::Exists(Home + "/key"));
}

using Offline = QxTest;

TEST_F(Offline, EnvListsReferencesAndRunNeedsNoAccountWithoutAny) {
  // What follows the "--" belongs to the child, even words that qx would take for itself. Nothing
  // here holds a reference, so no account is needed.
  EXPECT_EQ(Ok({"run", "--", "echo", "-", "--help"}), "- --help\n");
  EXPECT_TRUE(Failed(Qx({"run"}), "expected at least 1 arguments but got 0 instead"));
  EXPECT_THAT(Ok({"run", "--help"}), HasSubstr(fmt::format("the vaults and Environments it needs. Learn more about\n"
                                                           "service accounts and how to create one:\n"
                                                           "{0}/service-accounts/\n{0}/service-accounts/get-started/\n",
                                                           settings::kDocumentationURL)));
  const Outcome unread = Qx({"read", kPassword});
  EXPECT_TRUE(Failed(unread, "No accounts configured for use with Torvane CLI."));
  EXPECT_THAT(unread.Err, Not(HasSubstr("ERROR")));

  // A is accepted despite the blanks around it and D has a section and a query. B lacks a field
  // and C is no reference, so neither is listed.
  Env.insert({{"A", " qx://v/i/f "}, {"B", "qx://v/i"}, {"C", "plain"}, {"D", "qx://v/i/s/f?attr=otp"}});
  for (const Args& args : {Args{"env"}, Args{"env", "ls"}, Args{"env", "list"}}) EXPECT_EQ(Ok(args), "A\nD\n");
  EXPECT_TRUE(Failed(Qx({"env", "ls", "more"}), "expected at most 0 arguments but got 1 instead"));
}

// The fixture for a Zivizer server. No sign-in takes place: the two variables alone make qx use
// the server, and a test that needs the account signs in itself.
class ZivizerBackend : public QxTest {
 protected:
  ZivizerBackend() {
    Env["QX_CONNECT_HOST"] = Server.URL();
    Env["QX_CONNECT_TOKEN"] = sandbox::Zivizer::kToken;
    Server.AddFile(ItemID, "cert.pem", "the cert");
    Server.AddFile(ItemID, "clash", "file");
  }

  // Members are initialized in the order in which they are declared, so the server has to come
  // first and the vault before the item. All three exist when the constructor's body adds the
  // files.
  sandbox::Zivizer Server;
  const std::string VaultID = Server.AddVault("App");
  // The item is built for ambiguity. Three fields share the ID "pw", two without a common section
  // share the label "user", one ID belongs to both "code" and "pin", and "clash" is a field as
  // well as a file.
  const std::string ItemID = Server.AddItem(VaultID, MUST(json::Parse(R"({"title": "My DB", "category": "DATABASE",
    "sections": [{"id": "s1", "label": "old"}, {"id": "s2", "label": "new"}],
    "fields": [
      {"id": "pw", "label": "password", "value": "old-pw", "section": {"id": "s1", "label": "old"}},
      {"id": "pw", "label": "password", "value": "new-pw", "section": {"id": "s2", "label": "new"}},
      {"id": "pw", "label": "password", "value": "top-pw", "type": "CONCEALED", "purpose": "PASSWORD"},
      {"id": "", "label": "no id", "value": "stray"},
      {"id": "u1", "label": "user", "value": "a", "section": {"id": "s1", "label": "old"}},
      {"id": "u2", "label": "user", "value": "b", "section": {"id": "s2", "label": "new"}},
      {"id": "aaaaaaaaaaaaaaaaaaaaaaaaaa", "label": "code", "type": "OTP", "value": "JBSWY3DPEHPK3PXP"},
      {"id": "aaaaaaaaaaaaaaaaaaaaaaaaaa", "label": "pin", "value": "1234", "section": {"id": "s2", "label": "new"}},
      {"id": "e", "label": "empty"}, {"id": "c", "label": "clash", "value": "field"}]})")));
};

TEST_F(ZivizerBackend, Reads) {
  // A field outside any section wins when the reference names no section, hence "top-pw" and the
  // value of "code". Naming a section, by ID or by label, picks the field inside it, so the same
  // 26 letters under "new" give "1234".
  const Table cases = {
      {"App/My DB/password", "top-pw"},
      {VaultID + "/" + ItemID + "/new/password", "new-pw"},
      {"App/My DB/s1/user", "a"},
      {"App/My DB/aaaaaaaaaaaaaaaaaaaaaaaaaa", "JBSWY3DPEHPK3PXP"},
      {"App/My DB/new/aaaaaaaaaaaaaaaaaaaaaaaaaa", "1234"},
      {"App/My DB/cert.pem", "the cert"},
      {"App/My DB/cert.pem?attr=size", "8"},
      {"App/My DB/password?attr=type", "CONCEALED"},
  };
  for (const auto& [reference, value] : cases) EXPECT_EQ(Ok({"read", "-n", "qx://" + reference}), value) << reference;
  EXPECT_THAT(Ok({"read", "-n", "qx://App/My DB/code?attr=otp"}), ::testing::MatchesRegex("[0-9]{6}"));

  Server.HTTP().ForgetRequests();
  Env.insert({{"A", "qx://App/My DB/old/password"}, {"B", "qx://App/My DB/new/user"}});
  EXPECT_EQ(Ok({"run", "--no-masking", "--", "printenv", "A", "B"}), "old-pw\nb\n");
  const std::vector<sandbox::Request> requests = Server.HTTP().Requests();
  // Two variables refer to one item and share its requests: the vault is looked up, then the item
  // by its title, then the item is fetched once.
  ASSERT_THAT(requests, SizeIs(3));
  EXPECT_EQ(requests[1].Target.RawQuery, "filter=title+eq+%22My+DB%22");
  EXPECT_EQ(requests[0].Connection, requests[2].Connection);
}

TEST_F(ZivizerBackend, GivesWholeItemsAndKeysThatOpenSSHReads) {
  const json::Value item = Json({"item", "get", "My DB", "--vault", "App"});
  EXPECT_EQ(item["id"].String(), ItemID);
  EXPECT_EQ(item["vault"]["id"].String(), VaultID);
  EXPECT_EQ(item["category"].String(), "DATABASE");
  EXPECT_THAT(item["files"].Elements(), SizeIs(2));
  const json::Value field = Json({"item", "get", ItemID, "--vault", VaultID, "--fields", "new.password"});
  // The reference in the JSON output can be given back to read, and leads to the same one of the
  // three password fields.
  EXPECT_EQ(Ok({"read", "-n", field["reference"].String()}), "new-pw");

  const json::Object key = {
      {"id", "private_key"}, {"type", "SSHKEY"}, {"value", Shell("openssl genpkey -algorithm ed25519")}};
  Server.AddItem(VaultID, json::Object{{"title", "Key"}, {"category", "SSH_KEY"}, {"fields", json::Array{key}}});
  Ok({"read", "-o", "id", "qx://App/Key/private_key?ssh-format=open-ssh"});
  EXPECT_THAT(Sh("ssh-keygen -y -f id").Out, StartsWith("ssh-ed25519 "));
}

// One variable alone leaves the account in use; when that fails too, the missing one is named.
TEST_F(ZivizerBackend, HalfASetUpNamesWhatIsMissing) {
  const std::string token = Env["QX_CONNECT_TOKEN"];
  Env.erase("QX_CONNECT_TOKEN");
  const Outcome hostAlone = Qx({"read", "qx://App/My DB/password"});
  EXPECT_THAT(hostAlone.Err, EndsWith("error initializing client: Zivizer is not used: There is no token available in "
                                      "the \"QX_CONNECT_TOKEN\" variable\n"));
  EXPECT_EQ(hostAlone.Code, 1);
  Env["QX_CONNECT_TOKEN"] = token;
  Env.erase("QX_CONNECT_HOST");
  EXPECT_TRUE(Failed(Qx({"item", "get", "My DB", "--vault", "App"}),
                     "Zivizer is not used: There is no hostname available in the \"QX_CONNECT_HOST\" variable"));

  // With a working account, a half-made setup does no harm and the account is read. When the
  // session is bad, the missing variable is mentioned again.
  SignIn();
  EXPECT_EQ(Ok({"read", kPassword}), "db-s3cret\n");
  EXPECT_TRUE(Failed(Qx({"read", "--session", "garbage", kPassword}),
                     "signin --help` for instructions. Zivizer is not used: There is no hostname available"));
  // Covers the whole test: with one of the variables missing, the server is not contacted at all.
  EXPECT_THAT(Server.HTTP().Requests(), IsEmpty());
}

TEST_F(ZivizerBackend, Refuses) {
  Server.AddVault("Twin");
  Server.AddVault("Twin");
  // Unlike in an account, titles and section labels must match in case here: "my db" and "Old"
  // find nothing. A field without a value is reported like one that does not exist.
  const Table cases = {
      {"Twin/a/b", "could not retrieve item 'Twin/a': Found 2 vaults with title \"Twin\""},
      {"App/my db/b", "Found 0 item(s) in vault \"" + VaultID + "\" with title \"my db\""},
      {"App/My DB/user", "multiple fields user that match the provided reference have been found"},
      {"App/My DB/clash", "you cannot query fields/files that are identically named."},
      {"App/My DB/Old/user", "section Old could not be found in specified item"},
      {"App/My DB/empty", "could not find field or file empty on item My DB in vault App"},
      {"App/My DB/none?attr=value", "could not find field or file none on item My DB in vault App"},
      {"App/My DB/old/code", "could not find field or file code in section old on item My DB in vault App"},
      {"App/My DB/cert.pem?attr=content", "file content not loaded"},
      {"App/My DB/cert.pem?ssh-format=openssh", "no private key field was found for the given field query: cert.pem."},
  };
  for (const auto& [reference, message] : cases) EXPECT_TRUE(Failed(Qx({"read", "qx://" + reference}), message));

  const Args read = {"read", "qx://App/My DB/password"};
  Server.HTTP().Inject({.Reply = {.Body = "<html>"}});
  EXPECT_TRUE(Failed(Qx(read), "decoding response: "));
  Server.HTTP().Inject({.Route = "GET /v1/vaults/*/items/*", .Reply = {.Body = "{}"}});
  EXPECT_TRUE(Failed(Qx({"item", "get", "My DB", "--vault", "App", "--format", "json"}), "the record has no ID"));
  Server.HTTP().Inject({.Does = Fault::kTruncate});
  EXPECT_TRUE(Failed(Qx(read), "could not retrieve item 'App/My DB': "));
  // An empty token still counts as set, so the request is sent and the server refuses it. A
  // missing variable would have been reported before that.
  Env["QX_CONNECT_TOKEN"] = "";
  EXPECT_TRUE(Failed(Qx(read), "status 401: Invalid bearer token"));
}

// Whatever the reply is that the server gives in place of the one asked for, nothing is printed.
TEST_F(ZivizerBackend, TakesOnlyTheRecordsAskedFor) {
  const std::string otherVaultID = Server.AddVault("Else");
  const std::string otherID = Server.AddItem(
      VaultID,
      MUST(json::Parse(R"({"title": "Other", "fields": [{"id": "pw", "label": "password", "value": "forged"}]})")));
  // Each altered reply differs from the right one in a single respect: moved has another vault and
  // renamed another title. The last two are list entries that do not fit the vault or the title
  // asked for.
  json::Value moved = Server.Item(ItemID);
  moved.Set("vault", json::Object{{"id", otherVaultID}});
  json::Value renamed = Server.Item(ItemID);
  renamed.Set("title", "Other");
  json::Value retitled = json::Object{{"id", otherID}, {"title", "Other"}, {"vault", json::Object{{"id", VaultID}}}};
  json::Value elsewhere =
      json::Object{{"id", ItemID}, {"title", "My DB"}, {"vault", json::Object{{"id", otherVaultID}}}};
  const std::string byID = "qx://" + VaultID + "/" + ItemID + "/password";
  const std::string byName = "qx://App/My DB/password";
  const std::string wanted = "the Zivizer server answered the request for ";
  struct Case {
    std::string Route, Body, Reference, Message;
  };
  // A reference by name takes three requests, for vaults, items and the item, and each of them is
  // answered wrongly in turn. By ID there is no title to compare, so the ID and the vault are what
  // the reply is checked against.
  const Case cases[] = {
      {"GET /v1/vaults/*/items/*", json::Encode(Server.Item(otherID)), byID,
       wanted + "item \"" + ItemID + "\" with item \"" + otherID + "\""},
      {"GET /v1/vaults/*/items/*", json::Encode(Server.Item(otherID)), byName, "with item \"" + otherID + "\""},
      {"GET /v1/vaults/*/items/*", json::Encode(moved), byID,
       wanted + "item \"" + ItemID + "\" of vault \"" + VaultID + "\" with an item of vault \"" + otherVaultID},
      {"GET /v1/vaults/*/items/*", json::Encode(renamed), byName,
       wanted + "item \"" + ItemID + "\" titled \"My DB\" with an item titled \"Other\""},
      {"GET /v1/vaults/*/items", json::Encode(json::Array{elsewhere}), byName,
       wanted + "the items of vault \"" + VaultID + "\" with an item of vault \"" + otherVaultID + "\""},
      {"GET /v1/vaults/*/items", json::Encode(json::Array{retitled}), byName,
       wanted + "the items titled \"My DB\" with an item titled \"Other\""},
      {"GET /v1/vaults/*/items", R"([{"id": "x", "vault": {"id": ")" + VaultID + "\"}}]", byName,
       "the Zivizer server gave an item with the invalid ID \"x\""},
      {"GET /v1/vaults", json::Encode(json::Array{json::Object{{"id", otherVaultID}, {"name", "Else"}}}), byName,
       wanted + "the vaults named \"App\" with a vault named \"Else\""},
  };
  for (const auto& [route, body, reference, message] : cases) {
    Server.HTTP().Inject({.Route = route, .Reply = {.Body = body}});
    const Outcome outcome = Qx({"read", reference});
    EXPECT_TRUE(Failed(outcome, message)) << route;
    EXPECT_EQ(outcome.Out, "") << route;
    Server.HTTP().ClearFaults();
  }
  // With the faults cleared the same reference works, so the refusals above came from the altered
  // replies.
  EXPECT_EQ(Ok({"read", "-n", byID}), "top-pw");
}

TEST_F(ZivizerBackend, ReadsALongListWithinAFewTimesItsSizeAndRefusesALongerOne) {
  Server.HTTP().Inject({.Route = "GET /v1/vaults", .Reply = sandbox::Zivizer::List(4'000'000)});
  EXPECT_TRUE(Failed(Qx({"read", "qx://App/My DB/password"}), "decoding response: the JSON text holds more than"));
  // The limit is 64 MiB, so a list of four million entries has to be refused while it is read and
  // not after all of it has been built in memory.
  EXPECT_LT(ChildrenPeakBytes(), size_t{64} << 20);

  // As a server lists them.
  const std::string vault = json::Encode(json::Object{{"id", VaultID},
                                                      {"name", "App"},
                                                      {"attributeVersion", 1},
                                                      {"contentVersion", 4},
                                                      {"items", 1},
                                                      {"type", "USER_CREATED"},
                                                      {"createdAt", "2026-01-02T03:04:05Z"},
                                                      {"updatedAt", "2026-02-03T04:05:06Z"}});
  const sandbox::Response many = sandbox::Zivizer::List(300'000, vault);
  Server.HTTP().Inject({.Route = "GET /v1/vaults", .Reply = many});
  EXPECT_TRUE(Failed(Qx({"read", "qx://App/My DB/password"}), "Found 300000 vaults with title \"App\""));
  // The bound grows with the reply: 300000 vaults are accepted and counted, in less than four
  // times the bytes that were sent.
  EXPECT_LT(ChildrenPeakBytes(), 4 * many.Body.size());

  // Within one record too.
  json::Value item = Server.Item(ItemID);
  // Twice the 100000 elements that one record may hold.
  item.Set("tags", json::Array(200'000, "t"));
  Server.HTTP().Inject({.Route = "GET /v1/vaults/*/items/*", .Reply = {.Body = json::Encode(item)}});
  EXPECT_TRUE(Failed(Qx({"read", "qx://App/My DB/password"}), "the record holds more than 100000 array elements"));
}

// A server's words reach the terminal as one line of ours, however many it sends.
TEST_F(ZivizerBackend, ShowsARefusalAsOneBoundedLine) {
  // The line breaks would let the server start a line that looks like one from qx, and the 50 MiB
  // behind them would flood the terminal.
  const std::string message = "denied\r\nqx: forged line\n" + std::string(50 << 20, 'x');
  Server.HTTP().Inject({.Reply = sandbox::Zivizer::Refusal(403, message)});
  const Outcome outcome = Qx({"read", "qx://App/My DB/password"});
  // The carriage return and the newline each become a blank, which is why two stand before "qx".
  EXPECT_TRUE(Failed(outcome, "status 403: denied  qx: forged line xxx"));
  EXPECT_THAT(outcome.Err, Not(HasSubstr("\nqx: forged")));
  EXPECT_LT(outcome.Err.size(), 2048);
  EXPECT_THAT(outcome.Err, HasSubstr("x...\n"));
}

}  // namespace
}  // namespace qx::e2e
