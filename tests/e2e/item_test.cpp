#include "records/model/item.h"

#include <thread>

#include "base/encoding/encoding.h"
#include "base/os/file.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "e2e/harness.h"
#include "security/keygen/keygen.h"
#include "state/daemon/backend.h"

namespace qx::e2e {
namespace {

using json::Array;
using json::Object;
using sandbox::Fault;
using sandbox::FieldOf;
using sandbox::SectionOf;
using ::testing::ContainsRegex;

constexpr char kWrite[] = "PATCH /api/v3/vault/*/*/items";

const json::Value& fieldOf(const json::Value& item, std::string_view label) {
  for (const json::Value& field : item["fields"].Elements()) {
    if (field["label"].String() == label) return field;
  }
  return item["no such field"];
}

std::vector<std::string> titlesOf(const json::Value& list) {
  std::vector<std::string> titles;
  for (const json::Value& item : list.Elements()) titles.push_back(item["title"].String());
  return titles;
}

class ItemTest : public QxTest {
 protected:
  void SetUp() override { SignIn(); }

  std::string Read(const std::string& reference) { return Ok({"read", "-n", reference}); }

  std::vector<std::string> Titles(const std::string& vault) {
    return titlesOf(Json({"item", "list", "--vault", vault}));
  }

  // Leaves the owner these rights.
  void Restrict(const local::DecryptedVault& vault, uint64_t acl) {
    Box().Service.Lock()->Vaults.at(vault.UUID).Record.Access.front().ACL = acl;
  }

  void ExpectReferencesResolve(const json::Value& item) {
    for (const json::Value& field : item["fields"].Elements()) {
      EXPECT_EQ(Read(field["reference"].String()), field["value"].String()) << field["reference"].String();
    }
  }

  // A replayed reply that the command saw something newer than: refused as older, and nothing of any secret shown.
  void ExpectRefusedAsOlder(const std::string& script, std::string_view what) {
    const Outcome outcome = Sh(script);
    EXPECT_TRUE(Failed(outcome, fmt::format("the service answered with an older version of {}", what)))
        << script << "\n"
        << outcome;
    EXPECT_EQ(outcome.Out, "") << script;
    EXPECT_THAT(outcome.Err, Not(HasSubstr("s3cret"))) << script;
  }
};

// Documents have commands of their own.
constexpr const char* kCategories[] = {
    "API Credential", "Bank Account",   "Credit Card",    "Database",   "Driver License",         "Email Account",
    "Identity",       "Login",          "Medical Record", "Membership", "Outdoor License",        "Passport",
    "Password",       "Reward Program", "Secure Note",    "Server",     "Social Security Number", "Software License",
    "SSH Key",        "Wireless Router"};

class CategoryTest : public ItemTest, public ::testing::WithParamInterface<const char*> {};

INSTANTIATE_TEST_SUITE_P(Every, CategoryTest, ::testing::ValuesIn(kCategories),
                         [](const auto& test) { return text::ReplaceAll(test.param, " ", ""); });

TEST_P(CategoryTest, GoesThroughItsLife) {
  const std::string name = GetParam();
  const json::Value created =
      Json({"item", "create", "--category", name, "--title", "Sample", "Extra.spare[password]=1", "notesPlain=note"});
  const std::string id = created["id"].String();
  EXPECT_EQ(created["vault"]["name"], "Employee");
  const json::Value read = Json({"item", "get", "Sample"});
  EXPECT_EQ(fieldOf(read, "notesPlain")["value"], "note");
  EXPECT_EQ(Read(fieldOf(read, "spare")["reference"].String()), "1");

  if (name != "SSH Key") {
    EXPECT_EQ(Json({"item", "edit", "Sample"}, json::Encode(read))["fields"], created["fields"]);
    EXPECT_EQ(Json({"item", "edit", id, "Extra.spare=2"})["version"], 3);
  }
  const json::Value moved = Json({"item", "move", id, "--destination-vault", "Shared"});
  EXPECT_NE(moved["id"], id);
  EXPECT_EQ(fieldOf(moved, "spare")["value"], name == "SSH Key" ? "1" : "2");
  ExpectReferencesResolve(moved);
  EXPECT_THAT(Ok({"item", "share", "Sample"}), HasSubstr("/s#"));

  EXPECT_EQ(Ok({"item", "delete", "Sample", "--archive"}), "");
  EXPECT_EQ(Json({"item", "get", "Sample", "--include-archive"})["state"], "ARCHIVED");
  EXPECT_EQ(Ok({"item", "delete", moved["id"].String()}), "");
  EXPECT_TRUE(Failed(Qx({"item", "get", "Sample", "--include-archive"}), "isn't an item"));
}

TEST_F(ItemTest, TemplatesAreListedForEveryCategory) {
  std::vector<std::string> expected(std::begin(kCategories), std::end(kCategories));
  expected.emplace_back("Document");
  const Outcome listed = Sh("qx item template list --format json | jq -r '.[].name'");
  EXPECT_THAT(text::Lines(listed.Out), ::testing::UnorderedElementsAreArray(expected));
}

TEST_F(ItemTest, PipingAnItemIntoEditChangesNothing) {
  const auto unknown = [](json::Value record) {
    record.Set("later", Object{{"n", json::Number{"12345678901234567890.10"}}});
    return record;
  };
  json::Value guarded = unknown(FieldOf("pin", "pin", "concealed", "0042"));
  guarded.Set("a", Object{{"guarded", "yes"}});
  const Array sections = {
      unknown(SectionOf("z", "Zeta",
                        {guarded, FieldOf("scan", "scan", "file", Box().Seed.AddFile("id.png", "\x89PNG")),
                         FieldOf("seen", "seen", "date", 1700000123)})),
      SectionOf("a", "Alpha",
                {FieldOf("home", "home", "address", Object{{"street", "1 Main St"}, {"country", "us"}}),
                 FieldOf("TOTP_1", "code", "concealed", sandbox::kWebsiteTOTPSecret)}),
      SectionOf("", "Nameless", {FieldOf("colour", "colour", "string", "teal")})};
  json::Value details = unknown(sandbox::LoginDetails("ada", "s3cret", sections));
  Array logins = details["fields"].Elements();
  logins.push_back(unknown(Object{{"name", "remember"}, {"type", "C"}, {"value", "on"}, {"designation", ""}}));
  details.Set("fields", logins);
  details.Set("passwordHistory", Array{unknown(Object{{"value", "older"}, {"time", 1}})});
  const Array urls = {unknown(Object{{"l", "z"}, {"u", "https://z.example"}}),
                      Object{{"l", "a"}, {"u", "https://a.example"}}};
  const json::Value overview = unknown(
      Object{{"title", "Rich"}, {"tags", Array{"z", "a"}}, {"url", "https://z.example"}, {"URLs", urls}, {"ps", 40}});
  const std::string id = Box().Seed.PutItem(Box().Production, {.Overview = overview, .Details = details});

  // The first save adds the keys that qx always writes.
  Ok({"item", "edit", id, "--title", "Rich"});
  const sandbox::PlainItem before = Box().Seed.OpenItem(Box().Production, id);
  EXPECT_EQ(before.Details["sections"], details["sections"]);
  EXPECT_EQ(before.Details["later"], details["later"]);

  const Outcome piped = Sh("qx item get Rich --format json | qx item edit Rich");
  ASSERT_EQ(piped.Code, 0) << piped;
  const sandbox::PlainItem after = Box().Seed.OpenItem(Box().Production, id);
  EXPECT_EQ(json::Encode(after.Details), json::Encode(before.Details));
  EXPECT_EQ(json::Encode(after.Overview), json::Encode(before.Overview));
  EXPECT_EQ(Json({"item", "get", id})["version"], 3);

  // What a template does change or leave out is gone, and an attachment follows its item.
  ASSERT_EQ(Sh(R"(qx item get Rich --format json | jq 'del(.fields[] | select(.label == "remember" or .id == "pin"))
      | (.fields[] | select(.id == "password")).value = "newer" | .urls |= .[:1] | del(.tags)' | qx item edit Rich)")
                .Code,
            0);
  const json::Value moved = Json({"item", "move", id, "--destination-vault", "Shared"});
  const sandbox::PlainItem changed = Box().Seed.OpenItem(Box().Shared, moved["id"].String());
  EXPECT_THAT(json::Encode(changed.Details), Not(::testing::AnyOf(HasSubstr("0042"), HasSubstr("remember"))));
  EXPECT_THAT(json::Encode(changed.Overview), Not(::testing::AnyOf(HasSubstr("z.example"), HasSubstr(R"("z")"))));
  EXPECT_EQ(fieldOf(moved, "password")["password_details"]["history"], (Array{"older", "s3cret"}));
  EXPECT_EQ(Read("qx://Shared/Rich/id.png"), "\x89PNG");
}

TEST_F(ItemTest, CreateAppliesItsFlags) {
  Root.Write("home/codes.txt", "one two");
  const json::Value item =
      Json({"item", "create", "--category", "login", "--vault", "production", "--favorite", "--tags", "b, a", "--url",
            "https://a.example,docs[primary]=https://b.example", "--generate-password=letters,20", "username=ada",
            "Ünï/cödé.codes[file]=codes.txt", "Ünï/cödé.a?b[text]=odd"});
  EXPECT_EQ(item["title"], "Untitled Login");
  EXPECT_EQ(item["favorite"], true);
  EXPECT_EQ(item["tags"], (Array{"a", "b"}));
  EXPECT_EQ(item["urls"][1]["primary"], true);
  EXPECT_THAT(fieldOf(item, "password")["value"].String(), ::testing::MatchesRegex("[A-Za-z]{20}"));
  EXPECT_EQ(Read("qx://Production/Untitled Login/" + item["files"][0]["id"].String()), "one two");
  ExpectReferencesResolve(item);

  HTTP().ForgetRequests();
  const Args preview = {"item", "create", "--category", "005", "--dry-run", "password=pre-view"};
  EXPECT_THAT(Ok(preview), ::testing::AllOf(HasSubstr("--reveal' to reveal]"), Not(HasSubstr("pre-view"))));
  EXPECT_EQ(fieldOf(Json(preview), "password")["value"], "pre-view");
  EXPECT_EQ(Json({"item", "edit", "Mail", "--dry-run", "username=x"})["version"], 2);
  EXPECT_THAT(HTTP().Requests(kWrite), IsEmpty());
}

// A password of no character class that its username takes up scores below 0, and is still saved, made or edited.
TEST_F(ItemTest, APasswordThatScoresBelowZeroIsSaved) {
  const auto passwordItem = [this](std::string_view title, std::string_view password) {
    Root.Write("home/p.json", fmt::format(R"({{"category": "PASSWORD", "title": "{}", "sections": [{{"id": "s"}}],
        "fields": [{{"id": "username", "section": {{"id": "s"}}, "type": "STRING", "value": "日本"}},
                   {{"id": "password", "purpose": "PASSWORD", "type": "CONCEALED", "value": "{}"}}]}})",
                                          title, password));
    return Qx({"item", "create", "--vault", "Production", "--template", "p.json"});
  };
  EXPECT_EQ(passwordItem("Made", "日本").Code, 0);
  EXPECT_EQ(Read("qx://Production/Made/password"), "日本");
  EXPECT_EQ(passwordItem("Edited", "x1").Code, 0);
  EXPECT_EQ(Qx({"item", "edit", "Edited", "--vault", "Production", "password=日本"}).Code, 0);
  EXPECT_EQ(Read("qx://Production/Edited/password"), "日本");
}

TEST_F(ItemTest, TemplatesMakeItemsAndPipedOnesShareNothing) {
  EXPECT_EQ(Ok({"item", "template", "get", "creditcard", "-o", "card.json"}),
            fmt::format("saved creditcard template to {}/card.json\n", Home));
  EXPECT_EQ(MUST(os::ReadFile(Home + "/card.json")), Ok({"item", "template", "get", "Credit Card"}));
  EXPECT_TRUE(Failed(Qx({"item", "template", "get", "login", "-o", "card.json"}), "cannot prompt for confirmation"));
  const json::Value card = Json({"item", "create", "--template", "card.json", "number=4111111111111111"});
  EXPECT_EQ(card["title"], "Untitled CreditCard");
  EXPECT_EQ(fieldOf(card, "number")["type"], "CREDIT_CARD_NUMBER");

  Ok({"item", "create", "-", "--tags", "a"}, R"([
      {"title": "First", "category": "LOGIN", "tags": ["a"], "vault": {"name": "Shared"},
       "fields": [{"id": "password", "purpose": "PASSWORD", "value": "first-s3cret"}]},
      {"title": "Second", "category": "LOGIN"},
      {"title": "Third", "category": "SECURE_NOTE", "vault": {"name": "Shared"}}])");
  EXPECT_EQ(Json({"item", "get", "First"})["tags"], (Array{"a", "a"}));
  const json::Value second = Json({"item", "get", "Second", "--vault", "Employee"});
  EXPECT_EQ(second["tags"], Array{"a"});
  EXPECT_TRUE(fieldOf(second, "password")["value"].IsNull());

  const Outcome moved = Sh("qx item list --vault Shared --format json | qx item move - --destination-vault Production");
  EXPECT_EQ(moved.Code, 0) << moved;
  EXPECT_THAT(Titles("Production"), UnorderedElementsAre("Database", "Website", "First", "Third"));
  EXPECT_EQ(Sh("qx item list --tags a --format json | qx item delete -").Code, 0);
  EXPECT_THAT(Titles("Production"), UnorderedElementsAre("Database", "Website"));
}

// Copying a whole vault through a pipe keeps the key pair, not a new one.
TEST_F(ItemTest, AVaultCopiedThroughAPipeKeepsItsSSHKeys) {
  Ok({"item", "create", "--category", "ssh", "--title", "Deploy key", "--vault", "Shared"});
  Ok({"item", "create", "--category", "login", "--title", "Console", "--vault", "Shared", "password=c0nsole"});
  const Outcome copied = Sh(
      "qx item list --vault Shared --format json | qx item get - --format json | qx item create --vault Production -");
  ASSERT_EQ(copied.Code, 0) << copied;
  EXPECT_THAT(Titles("Production"), UnorderedElementsAre("Database", "Website", "Deploy key", "Console"));
  EXPECT_EQ(Read("qx://Production/Console/password"), "c0nsole");
  for (const char* field : {"private key", "public key", "fingerprint", "key type"}) {
    EXPECT_EQ(Read(fmt::format("qx://Production/Deploy key/{}", field)),
              Read(fmt::format("qx://Shared/Deploy key/{}", field)))
        << field;
  }
  const json::Value copy = Json({"item", "get", "Deploy key", "--vault", "Production"});
  EXPECT_EQ(fieldOf(copy, "private key")["type"], "SSHKEY");
  EXPECT_EQ(copy["fields"].Elements().size(),
            Json({"item", "get", "Deploy key", "--vault", "Shared"})["fields"].Elements().size());
  EXPECT_THAT(Ok({"item", "get", "Deploy key", "--vault", "Production"}), Not(HasSubstr("PRIVATE KEY")));

  const Outcome broken = Sh(R"(qx item get "Deploy key" --vault Shared --format json |
      jq '(.fields[] | select(.id == "private_key") | .value) = "not a key"' | qx item create --vault Production -)");
  EXPECT_TRUE(Failed(broken, "the private key of the SSH Key item is not a key")) << broken;

  // What it prints is what it saved.
  const json::Value created = Json({"item", "create", "--vault", "Shared", "-"},
                                   Ok({"item", "get", "Deploy key", "--vault", "Production", "--format", "json"}));
  const json::Value saved = Json({"item", "get", created["id"].String()});
  for (const char* label : {"public key", "fingerprint", "key type", "private key"}) {
    EXPECT_FALSE(fieldOf(created, label)["value"].IsNull()) << label;
    EXPECT_EQ(fieldOf(created, label), fieldOf(saved, label)) << label;
  }
}

TEST_F(ItemTest, APipeMayEditOneItemTwice) {
  const std::string edits = R"({"fields": [{"id": "a", "type": "STRING", "label": "a", "value": "1"}]}
                               {"fields": [{"id": "a", "type": "STRING", "label": "a", "value": "2"}]})";
  for (const char* cache : {"--cache=true", "--cache=false"}) Ok({"item", "edit", "Mail", cache}, edits);
  const json::Value item = Json({"item", "get", "Mail"});
  EXPECT_EQ(item["version"].Int(), 5);
  EXPECT_EQ(fieldOf(item, "a")["value"], "2");
}

// Each element edits the one item that the argument names, over what the element before it set.
TEST_F(ItemTest, APipedElementKeepsWhatTheOneBeforeItSet) {
  Ok({"item", "edit", "Mail", "--format", "json"}, R"([{"fields": [{"id": "username", "value": "u1"}]},
                                                       {"title": "Mail2"}])");
  EXPECT_EQ(fieldOf(Json({"item", "get", "Mail2"}), "username")["value"], "u1");
}

TEST_F(ItemTest, CustomCategoriesCanBeEditedByTemplate) {
  Box().Service.Lock()->Templates.List.push_back({.UUID = "900", .SingularName = "Boat"});
  Box().Service.Lock()->Templates.List.push_back(
      {.UUID = "901", .SingularName = "Kite", .RequiresClientSupport = true});
  EXPECT_TRUE(Failed(Qx({"item", "create", "--category", "kite"}), "\"kite\" is not a recognized item category"));

  json::Value boat = Json({"item", "create", "--category", "boat", "hull[text]=oak"});
  EXPECT_EQ(fieldOf(Json({"item", "edit", "Untitled Custom", "hull=ash"}, json::Encode(boat)), "hull")["value"], "ash");
  boat.Set("category_id", "901");
  EXPECT_TRUE(Failed(Qx({"item", "edit", "Untitled Custom"}, json::Encode(boat)), "for Category 901 found"));
}

TEST_F(ItemTest, EditAppliesItsFlags) {
  json::Value item = Json({"item", "edit", "Website", "--title", "Site", "--tags", "new", "--favorite",
                           "--generate-password", "--url", "website[delete]", "API.token[delete]", "username="});
  EXPECT_EQ(item["tags"], Array{"new"});
  EXPECT_TRUE(item["urls"].IsNull());
  EXPECT_TRUE(fieldOf(item, "token").IsNull());
  EXPECT_THAT(Read("qx://Production/Site/password"), SizeIs(32));
  EXPECT_EQ(fieldOf(item, "password")["password_details"]["history"], Array{"web-s3cret"});

  item = Json({"item", "edit", "Site", "--tags", "more"}, json::Encode(item));
  EXPECT_EQ(item["tags"], (Array{"more", "new"}));
  EXPECT_EQ(item["favorite"], true);
  item = Json({"item", "edit", "Site", "--tags=", "--favorite=false"});
  EXPECT_TRUE(item["tags"].IsNull());
  EXPECT_TRUE(item["favorite"].IsNull());

  item = Json({"item", "edit", "Database"}, R"({"fields": [{"label": "port", "type": "STRING", "value": "1"},
      {"label": "stray", "section": {"id": "unlisted"}}]})");
  EXPECT_EQ(fieldOf(item, "port")["id"], "port");
  EXPECT_TRUE(fieldOf(item, "stray").IsNull());
}

// Named by its label or its ID, a built-in field is updated, never joined by a second field of its ID.
TEST_F(ItemTest, ATemplateFieldWithoutPurposeUpdatesTheBuiltInFieldItNames) {
  Root.Write("home/edit.json", R"({"fields": [{"label": "username", "type": "STRING", "value": "bob"},
      {"id": "password", "type": "CONCEALED", "value": "n3w-s3cret"}]})");
  const json::Value item = Json({"item", "edit", "Website", "--template", "edit.json"});
  std::map<std::string, int> ids;
  for (const json::Value& field : item["fields"].Elements()) ++ids[field["id"].String()];
  EXPECT_EQ(ids["username"], 1);
  EXPECT_EQ(ids["password"], 1);
  EXPECT_EQ(Read("qx://Production/Website/username"), "bob");
  EXPECT_EQ(Read("qx://Production/Website/password"), "n3w-s3cret");
  EXPECT_EQ(fieldOf(Json({"item", "get", "Website"}), "password")["password_details"]["history"], Array{"web-s3cret"});
}

TEST_F(ItemTest, GetSelectsFieldsURLsAndLinks) {
  const std::string hint = fmt::format("[use 'qx item get {} --reveal' to reveal]", Box().WebsiteID);
  EXPECT_THAT(Ok({"item", "get", "Website"}), ::testing::AllOf(HasSubstr(hint), Not(HasSubstr("s3cret"))));
  EXPECT_EQ(Ok({"item", "get", "Website", "--fields", "label=username,password"}), "admin," + hint + "\n");
  EXPECT_EQ(Ok({"item", "get", "-", "--fields", "password", "--reveal"}, "Website\nMail\n"),
            "web-s3cret\nmail-s3cret\n");
  EXPECT_EQ(Json({"item", "get", "Website", "--field", "API.token"})["reference"], "qx://Production/Website/API/token");
  EXPECT_THAT(Json({"item", "get", "Website", "--fields", "type=concealed,type=otp"}).Elements(), SizeIs(3));
  EXPECT_EQ(Ok({"item", "get", "Website", "--url", "website"}), "https://www.acme.example\n");

  const std::string link(text::TrimSpace(Ok({"item", "get", "Website", "--share-link"})));
  EXPECT_EQ(Json({"item", "get", link})["id"], Box().WebsiteID);
}

TEST_F(ItemTest, NamesTheLastEditorEvenOneWhoHasLeft) {
  Ok({"item", "edit", "Mail", "username=a"});
  EXPECT_THAT(Ok({"item", "edit", "Mail", "username=b"}), HasSubstr("by Ada Quill"));
  HTTP().Inject({.Route = "GET /api/*/user/" + Box().Owner.UUID, .Reply = {.Status = 404}, .Times = 2});
  EXPECT_THAT(Ok({"item", "edit", "Mail", "username=c"}), HasSubstr("by " + Box().Owner.UUID));
  EXPECT_THAT(Ok({"item", "get", "Mail"}), HasSubstr("by " + Box().Owner.UUID));

  // Every human-readable run asks who that is, and a failure to say ends it; JSON does not ask.
  const std::string route = "GET /api/*/user/" + Box().Owner.UUID;
  HTTP().Inject({.Route = route, .Reply = {.Status = 500}, .Times = 100});
  HTTP().ForgetRequests();
  for (const Args& args :
       {Args{"item", "get", "Mail", "--fields", "username"}, Args{"item", "get", "Mail", "--fields", "type=string"},
        Args{"item", "get", "Mail", "--share-link"}}) {
    EXPECT_TRUE(Failed(Qx(args), "Internal Server Error")) << args.back();
  }
  const size_t asked = HTTP().Requests(route).size();
  EXPECT_GE(asked, 3u);
  EXPECT_EQ(Json({"item", "get", "Mail", "--fields", "username", "--format", "json"})["value"].String(), "c");
  EXPECT_THAT(HTTP().Requests(route), SizeIs(asked));
}

TEST_F(ItemTest, OneTimeCodesAreOathtools) {
  const std::string address =
      fmt::format("otpauth://totp/x?secret={}&algorithm=SHA256&digits=8&period=60", sandbox::kWebsiteTOTPSecret);
  Ok({"item", "edit", "Mail", "code[otp]=" + address});
  for (const auto& [item, options] : {std::pair("Website", "--totp"), {"Mail", "--totp=sha256 -d 8 -s 60"}}) {
    const std::string oathtool = fmt::format("oathtool {} -b {}", options, sandbox::kWebsiteTOTPSecret);
    const std::string before = Shell(oathtool);
    const std::string code = Ok({"item", "get", item, "--otp"});
    EXPECT_THAT(code, ::testing::AnyOf(before, Shell(oathtool)));
  }
}

TEST_F(ItemTest, GeneratedSSHKeysSign) {
  const json::Value generated = Json({"ssh", "generate", "--title", "Old way"});
  EXPECT_TRUE(fieldOf(generated, "private key").IsNull());
  ExpectReferencesResolve(generated);
  const json::Value rsa =
      Json({"item", "create", "--category", "ssh", "--ssh-generate-key", "rsa:2048", "--title", "RSA"});
  const json::Value& openSSH = fieldOf(rsa, "private key")["ssh_formats"]["openssh"];
  EXPECT_EQ(Read(openSSH["reference"].String()), openSSH["value"].String());
  EXPECT_THAT(Ok({"item", "create", "--category", "114", "--title", "Ed", "--reveal"}), Not(HasSubstr("PRIVATE KEY")));
  EXPECT_THAT(Ok({"item", "get", "Ed"}), Not(HasSubstr("PRIVATE KEY")));
  EXPECT_THAT(Ok({"item", "get", "Ed", "--reveal"}), HasSubstr("\n-----BEGIN OPENSSH PRIVATE KEY-----\n"));

  for (const char* title : {"Old way", "RSA", "Ed"}) {
    Env["ITEM"] = fmt::format("qx://Employee/{}", title);
    const Outcome verified = Sh(R"sh(set -e
        qx read -f -o key "$ITEM/private key?ssh-format=openssh"
        echo "ada $(qx read "$ITEM/public key")" > signers
        echo message | ssh-keygen -Y sign -n test -f key > signature
        echo message | ssh-keygen -Y verify -n test -f signers -I ada -s signature)sh");
    EXPECT_EQ(verified.Code, 0) << verified;
    EXPECT_THAT(verified.Out, HasSubstr(Read(Env["ITEM"] + "/fingerprint")));
  }
  EXPECT_THAT(Ok({"item", "move", "Ed", "--destination-vault", "Shared"}), Not(HasSubstr("PRIVATE KEY")));
}

TEST_F(ItemTest, ListFilters) {
  const auto add = [&](const char* title, const char* category, const char* tag, const char* trashed = "N") {
    const json::Value overview = Object{{"title", title}, {"tags", Array{tag}}};
    Box().Seed.PutItem(Box().Shared, {.Category = category, .Overview = overview, .Trashed = trashed});
  };
  add("Top", "001", "A");
  add("Nested", "003", "a/b");
  add("Longer", "003", "ab");
  add("Archived", "001", "a", "Y");
  add("Deleted", "001", "a", "D");
  Ok({"item", "edit", "Nested", "--favorite"});

  const std::pair<Args, std::vector<std::string>> cases[] = {
      {{"--tags", "a"}, {"Top", "Nested"}},
      {{"--tags", "a/,web"}, {"Nested", "Website"}},
      {{"--tags", "a", "--include-archive"}, {"Top", "Nested", "Archived"}},
      {{"--tags", "a", "--favorite"}, {"Nested"}},
      {{"--categories", "secure note,Database"}, {"Nested", "Longer", "Database"}},
  };
  for (auto [args, titles] : cases) {
    args.insert(args.begin(), {"item", "ls"});
    EXPECT_THAT(titlesOf(Json(args)), ::testing::UnorderedElementsAreArray(titles)) << text::Join(args, " ");
  }
  EXPECT_THAT(text::Fields(text::Lines(Ok({"item", "list"})).front()), ElementsAre("ID", "TITLE", "VAULT", "EDITED"));
  EXPECT_THAT(Ok({"item", "list", "--long"}), ::testing::ContainsRegex("Mail .*Employee +LOGIN"));
}

TEST_F(ItemTest, OnlyTheLinkOpensAShare) {
  Ok({"item", "edit", "Website", "password=shared-s3cret"});
  const std::string link = Ok({"item", "share", "Website", "--expires-in", "2w", "--emails", "grace@example.com"});
  const std::string secret(text::TrimSpace(text::Cut(link, "#").After));
  const keygen::ShareSecrets derived = MUST(keygen::DeriveShareSecrets(MUST(base64::RawURLDecode(secret))));

  for (const sandbox::Request& request : HTTP().Requests()) {
    const std::string body = json::Encode(Box().Service.OpenBody(request).value_or(request.Body));
    EXPECT_THAT(request.Target.String() + body, Not(::testing::AnyOf(HasSubstr(secret), HasSubstr("s3cret"))));
  }
  const model::ItemShareRequest share = Box().Service.Lock()->Shares.at(derived.UUID);
  EXPECT_EQ(share.Token, derived.Token);
  EXPECT_EQ(share.Expiry, 336u * 3600);
  EXPECT_THAT(share.Accessors, ElementsAre("grace@example.com"));
  const auto sealed = MUST(json::Decode<crypto::JweB>(share.EncDetails.Text));
  const std::string details(MUST(crypto::ImportRawSymmetricKey(derived.Key, derived.UUID).DecryptV1(sealed)));
  EXPECT_THAT(details, HasSubstr("shared-s3cret"));
  EXPECT_THAT(details, Not(HasSubstr("web-s3cret")));
  EXPECT_FALSE(crypto::ImportRawSymmetricKey(Box().Production.Key.Key, derived.UUID).DecryptV1(sealed).ok());
}

TEST_F(ItemTest, AConflictIsRetriedOnceForANewItemAndNeverForAnEdit) {
  // The second object waits until someone else has written to the vault.
  std::thread other([&] {
    while (!os::Exists(Home + "/first-done")) std::this_thread::sleep_for(5ms);
    Box().Seed.AddLogin(Box().Shared, "Theirs", "grace", "x");
    Root.Write("home/other-done", "");
  });
  const Outcome raced = Sh(R"(note() { echo "{\"title\": \"$1\", \"category\": \"SECURE_NOTE\"}"; }
      { note One; until [ -e other-done ]; do sleep 0.01; done; note Two; } |
      qx item create --vault Shared - | { read -r; touch first-done; cat; })");
  other.join();
  EXPECT_EQ(raced.Code, 0) << raced;
  EXPECT_THAT(Titles("Shared"), UnorderedElementsAre("One", "Theirs", "Two"));

  HTTP().ForgetRequests();
  HTTP().Inject({.Route = kWrite, .Reply = {.Status = 409}, .Times = sandbox::Fault::kAlways});
  EXPECT_TRUE(Failed(Qx({"item", "create", "--category", "login"}), "409"));
  EXPECT_THAT(HTTP().Requests(kWrite), SizeIs(2));
  EXPECT_TRUE(Failed(Qx({"item", "edit", "Mail", "password=lost"}), "409"));
  EXPECT_THAT(HTTP().Requests(kWrite), SizeIs(3));
  EXPECT_EQ(Read("qx://Employee/Mail/password"), "mail-s3cret");

  HTTP().Inject({.Route = "GET /api/*/vault/" + Box().Personal.UUID, .Reply = {.Status = 404}, .Times = 2});
  EXPECT_TRUE(Failed(Qx({"item", "create", "--category", "login"}), "404"));
  EXPECT_TRUE(Failed(Qx({"ssh", "generate"}), "404"));
}

TEST_F(ItemTest, ARefusedItemIsAFailureAndLosesNothing) {
  Restrict(Box().Personal, sandbox::kRead);
  for (const Args& args :
       {Args{"item", "create", "--category", "login"}, {"ssh", "generate"}, {"item", "rm", "Mail"}}) {
    const Outcome refused = Qx(args);
    EXPECT_TRUE(Failed(refused, "(101)"));
    EXPECT_EQ(refused.Out, "");
  }
  EXPECT_TRUE(Failed(Qx({"item", "edit", "Mail", "password=lost"}), "Couldn't update the item."));
  EXPECT_TRUE(Failed(Qx({"item", "move", "Website", "--destination-vault", "Employee"}),
                     "item could not be created in destination vault Employee, error code: 101"));
  Box().Service.Lock()->RefusesInUpperCase = true;
  EXPECT_TRUE(Failed(Qx({"item", "move", "Website", "--destination-vault", "Employee"}), "error code: 101"));
  Box().Service.Lock()->RefusesInUpperCase = false;
  EXPECT_TRUE(Failed(Qx({"item", "move", "Mail", "--destination-vault", "Production"}),
                     "could not remove item from current vault"));
  EXPECT_THAT(Titles("Production"), UnorderedElementsAre("Database", "Website"));
  EXPECT_THAT(Titles("Employee"), ElementsAre("Mail"));
  EXPECT_EQ(Read("qx://Employee/Mail/password"), "mail-s3cret");
}

// When the original may or may not be gone, the copy stays: it may be all that is left of the item.
TEST_F(ItemTest, AMoveInDoubtKeepsTheCopy) {
  const std::string deletion = fmt::format("PATCH /api/v3/vault/{}/*/items", Box().Personal.UUID);
  const std::string undoing = fmt::format("PATCH /api/v3/vault/{}/*/items", Box().Shared.UUID);
  constexpr std::string_view kInDoubt =
      "new item created in destination vault Shared; the item in current vault Employee may have been deleted";
  const struct {
    std::vector<sandbox::Fault> Faults;
    std::string_view Message;
    bool OriginalStays;
  } cases[] = {
      {{{.Route = deletion, .Reply = {.Status = 500}, .Times = sandbox::Fault::kAlways}}, kInDoubt, true},
      {{{.Route = deletion, .Does = sandbox::Fault::kHangUp}}, kInDoubt, true},
      {{{.Route = deletion, .Does = sandbox::Fault::kTruncate}}, kInDoubt, false},
      // Refused, so the copy is taken back; where that fails too, both stay.
      {{{.Route = deletion, .Reply = {.Status = 403}}, {.Route = undoing, .Reply = {.Status = 403}, .After = 1}},
       "new item created in destination vault Shared, but could not delete the item from current vault Employee",
       true},
  };
  for (const auto& [faults, message, originalStays] : cases) {
    SCOPED_TRACE(message);
    const std::string id = Json({"item", "create", "--category", "login", "--title", "Moving", "--vault", "Employee",
                                 "password=moved-s3cret"})["id"]
                               .String();
    for (const sandbox::Fault& fault : faults) HTTP().Inject(fault);
    EXPECT_TRUE(Failed(Qx({"item", "move", id, "--destination-vault", "Shared"}), message));
    HTTP().ClearFaults();
    EXPECT_THAT(Titles("Shared"), ElementsAre("Moving"));
    EXPECT_EQ(Read("qx://Shared/Moving/password"), "moved-s3cret");
    EXPECT_EQ(std::ranges::count(Titles("Employee"), "Moving"), originalStays ? 1 : 0);
    Ok({"item", "delete", "Moving", "--vault", "Shared"});
    if (originalStays) Ok({"item", "delete", id});
  }
}

TEST_F(ItemTest, MovingToItsOwnVaultDoesNothing) {
  for (const auto& [item, vault] :
       {std::pair("Website", "Production"), {"Website", "production"}, {"Mail", "Employee"}}) {
    EXPECT_EQ(Ok({"item", "move", item, "--destination-vault", vault}), "") << vault;
  }
  EXPECT_THAT(HTTP().Requests(kWrite), IsEmpty());
}

TEST_F(ItemTest, MovePrintsItsOwnCopyWhenItCannotReadItBack) {
  HTTP().Inject({.Route = "GET /api/v1/vault/" + Box().Shared.UUID + "/item/*", .Reply = {.Status = 403}});
  const json::Value moved = Json({"item", "move", "Mail", "--destination-vault", "Shared", "--cache=false"});
  EXPECT_EQ(fieldOf(moved, "password")["reference"], "qx://Shared/Mail/password");
  EXPECT_THAT(Titles("Shared"), ElementsAre("Mail"));
}

// A proxy that sees the traffic answers with sealed replies that the service once sent: another item's, or an older one
// of the item asked for.
TEST_F(ItemTest, AReplyMustBeTheItemAskedForAndNoOlder) {
  const auto route = [&](const std::string& id) { return "GET /api/v1/vault/*/item/" + id; };
  const auto lastReply = [&](const std::string& id) {
    const std::vector<sandbox::Response> replies = HTTP().Replies(route(id));
    EXPECT_THAT(replies, Not(IsEmpty())) << id;
    return replies.empty() ? sandbox::Response() : replies.back();
  };
  const auto expectRefused = [&](std::string_view message, std::string_view leaked) {
    for (const char* script :
         {"qx read qx://Production/Website/password", "qx read --cache=false qx://Production/Website/password",
          "qx item get Website --vault Production --reveal",
          "qx item get Website --vault Production --reveal --cache=false"}) {
      const Outcome outcome = Sh(script);
      EXPECT_TRUE(Failed(outcome, message)) << script;
      EXPECT_EQ(outcome.Out, "") << script;
      EXPECT_THAT(outcome.Err, Not(HasSubstr(leaked))) << script;
    }
  };

  EXPECT_EQ(Read("qx://Production/Database/password"), "db-s3cret");
  HTTP().Inject({.Route = route(Box().WebsiteID),
                 .Does = Fault::kReplay,
                 .Replays = route(Box().DatabaseID),
                 .Times = Fault::kAlways});
  expectRefused(fmt::format("the service answered the request for item \"{}\" with item \"{}\"", Box().WebsiteID,
                            Box().DatabaseID),
                "db-s3cret");
  HTTP().ClearFaults();
  EXPECT_EQ(Read("qx://Production/Website/password"), "web-s3cret");

  const sandbox::Response old = lastReply(Box().WebsiteID);
  Ok({"item", "edit", "Website", "--vault", "Production", "password=new-s3cret"});
  StopDaemon();  // it holds the new version
  HTTP().Inject({.Route = route(Box().WebsiteID), .Reply = old, .Times = Fault::kAlways});
  expectRefused(fmt::format("the service answered with an older version of item \"{}\"", Box().WebsiteID),
                "web-s3cret");
  HTTP().ClearFaults();
  EXPECT_EQ(Read("qx://Production/Website/password"), "new-s3cret");
}

// The same proxy gives, for one command, the overview and the item from before an edit. The same command saw the vault
// at its newer version, in its record or in the daemon's copies, and so takes neither the item nor the daemon's copy
// as outdated.
TEST_F(ItemTest, AnOverviewReplayedWithTheItemIsOlderThanWhatTheCommandSees) {
  constexpr char kOverview[] = "GET /api/v2/overview";
  const std::string item = "GET /api/v1/vault/*/item/" + Box().WebsiteID;
  StopDaemon();
  EXPECT_EQ(Ok({"read", "-n", "--cache=false", "qx://Production/Website/password"}), "web-s3cret");
  const std::vector<sandbox::Response> overviews = HTTP().Replies(kOverview);
  const std::vector<sandbox::Response> items = HTTP().Replies(item);
  ASSERT_THAT(overviews, Not(IsEmpty()));
  ASSERT_THAT(items, Not(IsEmpty()));
  Ok({"item", "edit", "Website", "--vault", "Production", "password=new-s3cret"});
  EXPECT_EQ(Ok({"read", "-n", "qx://Production/Website/password"}), "new-s3cret");  // the daemon holds it now

  HTTP().Inject({.Route = kOverview, .Reply = overviews.back(), .Times = Fault::kAlways});
  HTTP().Inject({.Route = item, .Reply = items.back(), .Times = Fault::kAlways});
  for (const char* script :
       {"qx read qx://Production/Website/password", "qx read --cache=false qx://Production/Website/password"}) {
    ExpectRefusedAsOlder(script, fmt::format("item \"{}\": its vault content version is ", Box().WebsiteID));
  }
  HTTP().ClearFaults();
  EXPECT_EQ(Read("qx://Production/Website/password"), "new-s3cret");
}

// The same proxy giving the overview, the vaults, the item listing and the batch from before an edit, all together:
// inject takes none of them, whether the daemon holds the newer copies or only the vault's record is newer.
TEST_F(ItemTest, RecordsOfAVaultReplayedTogetherAreOlderThanWhatInjectSees) {
  const std::vector<std::string> routes = {"GET /api/v2/overview", "GET /api/v1/vaults", "GET /api/v3/vault/*",
                                           "GET /api/v1/vault/*/items/overviews", "POST /api/v3/vault/*/items/batch"};
  constexpr char kInject[] = "echo '{{ qx://Production/Website/password }}' | qx inject";
  StopDaemon();
  EXPECT_EQ(text::TrimRight(Sh(fmt::format("{} --cache=false", kInject)).Out, "\n"), "web-s3cret");
  std::vector<sandbox::Response> before;
  for (const std::string& route : routes) {
    const std::vector<sandbox::Response> replies = HTTP().Replies(route);
    ASSERT_THAT(replies, Not(IsEmpty())) << route;
    before.push_back(replies.back());
  }
  Ok({"item", "edit", "Website", "--vault", "Production", "password=new-s3cret"});
  EXPECT_EQ(Ok({"read", "-n", "qx://Production/Website/password"}), "new-s3cret");  // the daemon holds it now

  // With the daemon's newer copies, every record replayed; without the cache, all but the vault's own record, or only
  // the overview and the batch.
  struct Case {
    bool Cache;
    std::vector<std::string> Fresh;
    std::string Refused;
  };
  for (const Case& test : std::vector<Case>{
           {.Cache = true, .Fresh = {}, .Refused = "the items of vault"},
           {.Cache = false, .Fresh = {routes[2]}, .Refused = "the items of vault"},
           {.Cache = false, .Fresh = {routes[1], routes[2], routes[3]}, .Refused = "item "},
       }) {
    HTTP().ClearFaults();
    for (size_t at = 0; at < routes.size(); ++at) {
      if (std::ranges::find(test.Fresh, routes[at]) != test.Fresh.end()) continue;
      HTTP().Inject({.Route = routes[at], .Reply = before[at], .Times = Fault::kAlways});
    }
    ExpectRefusedAsOlder(fmt::format("{}{}", kInject, test.Cache ? "" : " --cache=false"), test.Refused);
  }
  HTTP().ClearFaults();
  EXPECT_EQ(Read("qx://Production/Website/password"), "new-s3cret");
}

// The same proxy, giving a vault's item listing from before a rename again: neither a list nor a lookup by title, which
// keeps only what matches, takes it, from the daemon's copy or without one.
TEST_F(ItemTest, AnItemListingMustBeNoOlderThanTheOverview) {
  constexpr char kListing[] = "GET /api/v1/vault/*/items/overviews";
  EXPECT_THAT(Ok({"item", "list", "--vault", "Production", "--cache=false"}), HasSubstr("Website"));
  Ok({"item", "edit", "Website", "--vault", "Production", "--title", "Renamed"});
  StopDaemon();
  HTTP().Inject({.Route = kListing, .Does = Fault::kReplay, .Times = Fault::kAlways});
  for (const char* script : {"qx item list --vault Production", "qx item list --vault Production --cache=false",
                             "qx item get Website --vault Production", "qx item get Renamed --vault Production",
                             "qx item get Renamed --vault Production --cache=false"}) {
    const Outcome outcome = Sh(script);
    EXPECT_TRUE(Failed(outcome, "the service answered with an older version of ")) << script << "\n" << outcome;
    EXPECT_EQ(outcome.Out, "") << script;
  }
  HTTP().ClearFaults();
  EXPECT_THAT(Ok({"item", "get", "Renamed", "--vault", "Production", "--fields", "username"}), Not(IsEmpty()));
}

// The same proxy, giving a batch from before an edit again, once the daemon no longer holds the item.
TEST_F(ItemTest, ABatchMustBeNoOlderThanTheOverview) {
  constexpr char kBatch[] = "POST /api/v3/vault/*/items/batch";
  const std::string reference = "qx://Production/Website/password";
  Root.Write("home/one.env", "PASSWORD=" + reference + "\n");
  EXPECT_EQ(Ok({"inject"}, "{{ " + reference + " }}"), "web-s3cret\n");
  Ok({"item", "edit", "Website", "--vault", "Production", "password=new-s3cret"});
  StopDaemon();

  HTTP().Inject({.Route = kBatch, .Does = Fault::kReplay, .Times = Fault::kAlways});
  for (const char* script : {"echo '{{ qx://Production/Website/password }}' | qx inject",
                             "echo '{{ qx://Production/Website/password }}' | qx inject --cache=false",
                             "QX_RUN_NO_MASKING=on qx run --env-file one.env -- printenv PASSWORD"}) {
    const Outcome outcome = Sh(script);
    EXPECT_TRUE(Failed(outcome, fmt::format("the service answered with an older version of item \"{}\": its vault "
                                            "content version is ",
                                            Box().WebsiteID)))
        << script;
    EXPECT_THAT(outcome.Err, ContainsRegex("version is [0-9]+, where [0-9]+ is known")) << script;
    EXPECT_EQ(outcome.Out, "") << script;
    EXPECT_THAT(outcome.Err, Not(HasSubstr("s3cret"))) << script;
  }
  HTTP().ClearFaults();
  EXPECT_EQ(Ok({"inject"}, "{{ " + reference + " }}"), "new-s3cret\n");
}

// A reply to an earlier edit, given again for a new one, says nothing of whether the new one was saved.
TEST_F(ItemTest, AWritesReplyMustShowANewerVersion) {
  Ok({"item", "edit", "Website", "--vault", "Production", "password=first-s3cret"});
  HTTP().Inject({.Route = kWrite, .Does = Fault::kReplay});
  const Outcome replayed = Qx({"item", "edit", "Website", "--vault", "Production", "password=second-s3cret"});
  EXPECT_TRUE(Failed(replayed, fmt::format("the service answered the change of item \"{}\" with vault content "
                                           "version ",
                                           Box().WebsiteID)));
  EXPECT_THAT(replayed.Err, ContainsRegex("version [0-9]+, where the change was based on [0-9]+ \\(the request may "
                                          "have taken effect\\)"));
  EXPECT_EQ(replayed.Out, "");
  HTTP().ClearFaults();

  EXPECT_EQ(Read("qx://Production/Website/password"), "first-s3cret");
  StopDaemon();
  EXPECT_EQ(Ok({"read", "-n", "--cache=false", "qx://Production/Website/password"}), "first-s3cret");
}

// The same proxy, answering writes in Shared with the reply to an edit in Production, whose vault is at a higher
// version: none of them is taken, nothing is noted of Shared's version, and Shared stays as it was.
TEST_F(ItemTest, AWritesReplyMustNameTheItemsWrittenInTheVaultWritten) {
  const std::string shared = Box().Shared.UUID;
  Box().Seed.AddLogin(Box().Shared, "SharedLogin", "ann", "shared-s3cret");
  for (const char* password : {"password=one", "password=two", "password=three"}) {
    Ok({"item", "edit", "Website", "--vault", "Production", password});
  }
  EXPECT_EQ(Read("qx://Shared/SharedLogin/password"), "shared-s3cret");
  const auto sharedVersion = [&] { return Box().Service.Lock()->Vaults.at(shared).Record.ContentVersion; };
  const uint32_t before = sharedVersion();
  ASSERT_LT(before, Box().Service.Lock()->Vaults.at(Box().Production.UUID).Record.ContentVersion);

  HTTP().Inject({.Route = "PATCH /api/v3/vault/" + shared + "/*/items",
                 .Does = Fault::kReplay,
                 .Replays = "PATCH /api/v3/vault/" + Box().Production.UUID + "/*/items",
                 .Times = Fault::kAlways});
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"item", "edit", "SharedLogin", "--vault", "Shared", "password=shared-NEW"},
           {"item", "create", "--vault", "Shared", "--category", "login", "--title", "Ghost", "password=ghost"},
           {"item", "delete", "SharedLogin", "--vault", "Shared"}}) {
    const Outcome outcome = Qx(args);
    EXPECT_TRUE(
        Failed(outcome, fmt::format("in vault \"{}\" with a reply that names item \"{}\"", shared, Box().WebsiteID)))
        << args[1] << "\n"
        << outcome;
    EXPECT_THAT(outcome.Err, HasSubstr("(the request may have taken effect)")) << args[1];
    EXPECT_EQ(outcome.Out, "") << args[1];
  }
  HTTP().ClearFaults();

  EXPECT_EQ(sharedVersion(), before);
  EXPECT_THAT(Titles("Shared"), ElementsAre("SharedLogin"));
  EXPECT_EQ(Read("qx://Shared/SharedLogin/password"), "shared-s3cret");
  StopDaemon();
  EXPECT_EQ(Ok({"read", "-n", "--cache=false", "qx://Shared/SharedLogin/password"}), "shared-s3cret");
}

// The same proxy, answering a move's copy with the reply to a write in another vault: the move stops there, says
// that the copy may have been made, and leaves the original where it was.
TEST_F(ItemTest, AMoveWhoseCopyIsInDoubtKeepsTheOriginal) {
  Box().Seed.AddLogin(Box().Shared, "Mover", "mo", "mover-s3cret");
  Ok({"item", "edit", "Website", "--vault", "Production", "password=moved-elsewhere"});
  HTTP().Inject({.Route = "PATCH /api/v3/vault/" + Box().Personal.UUID + "/*/items",
                 .Does = Fault::kReplay,
                 .Replays = "PATCH /api/v3/vault/" + Box().Production.UUID + "/*/items",
                 .Times = Fault::kAlways});
  const Outcome moved =
      Qx({"item", "move", "Mover", "--current-vault", "Shared", "--destination-vault", Box().Personal.UUID});
  EXPECT_TRUE(Failed(moved, fmt::format("the item was not deleted from current vault Shared, and its copy in "
                                        "destination vault {} may have been made",
                                        Box().Personal.UUID)))
      << moved;
  EXPECT_THAT(moved.Err, HasSubstr("(the request may have taken effect)"));
  EXPECT_EQ(moved.Out, "");
  EXPECT_THAT(HTTP().Requests("PATCH /api/v3/vault/" + Box().Shared.UUID + "/*/items"), IsEmpty());
  HTTP().ClearFaults();

  EXPECT_THAT(Titles("Shared"), ElementsAre("Mover"));
  EXPECT_EQ(Read("qx://Shared/Mover/password"), "mover-s3cret");
}

// A local process of the same user can write the daemon's copies: file one item's under another's key, or make the
// entry of one title in a vault's listing name another item.
TEST_F(ItemTest, ACachedCopyCountsOnlyAsWhatItIsFiledUnder) {
  EXPECT_EQ(Read("qx://Production/Database/password"), "db-s3cret");
  EXPECT_EQ(Read("qx://Production/Website/password"), "web-s3cret");
  ASSERT_EQ(setenv("QX_SOCK", (Env["XDG_RUNTIME_DIR"] + "/qx-daemon.sock").c_str(), 1), 0);
  const std::unique_ptr<daemon::Backend> daemon = MUST(daemon::NewRPCBackend());
  const std::string vault = fmt::format("/{}/vaults/{}/", Box().Owner.UUID, Box().Production.UUID);
  const auto misfile = [&] {
    const std::string website = MUST(daemon->Get(vault + "items/" + Box().WebsiteID));
    ASSERT_THAT(website, Not(IsEmpty()));
    ASSERT_OK(daemon->Set(vault + "items/" + Box().DatabaseID, website));
  };

  const std::string listing = MUST(daemon->Get(vault + "overview"));
  auto forged = MUST(json::Decode<model::VaultItemsResponse>(listing));
  for (model::VaultItem& item : forged.Items) {
    if (item.UUID == Box().WebsiteID) item.UUID = Box().DatabaseID;
  }
  ASSERT_OK(daemon->Set(vault + "overview", json::Encode(forged)));
  const Outcome renamed = Qx({"read", "qx://Production/Website/password"});
  EXPECT_TRUE(Failed(renamed, fmt::format("the service answered the request for item \"{}\", found as \"Website\", "
                                          "with an item that \"Website\" does not name",
                                          Box().DatabaseID)));
  EXPECT_EQ(renamed.Out, "");
  EXPECT_THAT(renamed.Err, Not(HasSubstr("db-s3cret")));
  ASSERT_OK(daemon->Set(vault + "overview", listing));

  misfile();
  EXPECT_EQ(Read("qx://Production/Database/password"), "db-s3cret");
  misfile();
  Ok({"item", "edit", "Database", "--vault", "Production", "password=new-db-s3cret"});
  EXPECT_EQ(Read("qx://Production/Website/password"), "web-s3cret");
  EXPECT_EQ(Read("qx://Production/Database/password"), "new-db-s3cret");
  StopDaemon();
  EXPECT_EQ(Read("qx://Production/Website/password"), "web-s3cret");
}

TEST_F(ItemTest, AServiceAccountMustSayWhichVault) {
  UseServiceAccount();
  EXPECT_EQ(Json({"item", "create", "--category", "login"})["vault"]["name"], "Production");
  EXPECT_TRUE(Failed(Qx({"item", "get", "Website"}), "a vault query must be provided"));
  EXPECT_EQ(Sh("qx item list --tags web --format json | qx item get - --fields username").Out, "admin\n");
  EXPECT_TRUE(Failed(Qx({"ssh", "generate"}), "could not find personal vault"));

  Box().Seed.Grant(Box().Shared, Box().Robot, sandbox::kReadWrite);
  EXPECT_TRUE(Failed(Qx({"item", "create", "--category", "login"}), "no vault provided"));
  EXPECT_TRUE(Failed(Qx({"document", "get", "Lease"}), "a vault must be provided"));
}

TEST_F(ItemTest, BadRequestsChangeNothing) {
  Root.Write("home/empty.json", "{}");
  Root.Write("home/login.json", R"({"category": "LOGIN"})");
  const std::string key = Json({"item", "create", "--category", "ssh"})["id"].String();
  HTTP().ForgetRequests();
  const struct {
    std::string Script;
    const char* Message;
  } cases[] = {
      {"qx item create", "provide the item category with '--category' flag"},
      {"qx item create --category Document", "use 'qx document create'"},
      {"qx item create --category 006", "use 'qx document create'"},
      {"qx item create --category login a=b 'c[delete]'", "statement number 2 is not formatted correctly"},
      {"qx item create --category login --ssh-generate-key rsa", "not of category 'SSH Key'"},
      {"qx item create --category ssh 'public key=x'", "cannot assign the reserved field"},
      {"qx item create --category login --generate-password password=x", "cannot be used at the same time"},
      {"qx item create --category server --generate-password", "only supported for Login and Password"},
      {"qx item create --category server --url https://a.example", "only available on Login and Password"},
      {"qx item create --template empty.json", "invalid JSON in template"},
      {"qx item create --template missing.json", "failed to open template file"},
      {"qx item create --template login.json --category login", "only specify the category in one location"},
      {": | qx item create", "invalid JSON in piped input"},
      {"printf 'a\\nb\\n' | qx item create --category login", "unable to process line 1: invalid JSON in piped input"},
      {"echo Mail | qx item edit Mail title=x", "unable to process line 1: invalid JSON provided"},
      {": | qx item create --template login.json", "from template and stdin at the same time"},
      {R"(echo '{"title": "x"}' | qx item create)", "Provide a category"},
      {"qx item get --format json " + key + " | qx item create --category ssh", "piped input is not supported"},
      {"qx item create --category ssh --template login.json", "`--template` flag is not supported for SSH Key"},
      {"qx item edit " + key + " a=b", "SSH Key item editing in the CLI is not yet supported."},
      {"qx item edit Mail 'a[nonsense]=b'", "Failed to edit item: assignment statement number 1"},
      {"qx item edit Nothing --template login.json", "could not find item to edit"},
      {"qx item edit Database --template login.json", "for Category LOGIN found in the template"},
      {"qx item get Website --format json | qx item edit Database", "for UUID"},
      {R"(echo '{"fields": [{"value": "x"}]}' | qx item edit Mail)", "must have either an ID or a Label"},
      {"qx item get ' '", "You must specify the item"},
      {"echo {} | qx item get", "<item> is empty."},
      {"qx item get Mail --otp", "item \"Mail\" doesn't contain any OTP-type fields"},
      {"qx item get Mail --otp --format json", "cannot use '--otp' with the json format"},
      {"qx item get Mail --fields type=otp,username", "by type and label at the same time"},
      {"qx item get Mail --fields type=otp,type=date", R"(following types: "otp", "date")"},
      {"qx item list --vault Production --format json | qx item get - --vault Shared", "also piping vault details"},
      {"QX_CONNECT_HOST=http://localhost:1 QX_CONNECT_TOKEN=t qx item get Mail --format json", "a vault has to be"},
      {"qx item list --categories 001", "Unknown item category 001"},
      {"qx item list --vault Nowhere --categories 001", "\"Nowhere\" isn't a vault in this account."},
      {"echo {} | qx item delete", "<item> is empty."},
      {"qx item move Mail", "destination-vault"},
      {"qx item share Mail --expires-in -1h", "cannot be negative"},
      {"qx item share Mail --view-once --expires-in 1h", "only one view"},
      {"qx item template get boat", "\"boat\" isn't an available template type."},
      {"qx ssh generate --type rsa --bits 1024", "unsupported RSA key size"},
      {"qx ssh generate --bits 4096", "cannot set key size"},
  };
  for (const auto& [script, message] : cases) EXPECT_TRUE(Failed(Sh(script), message)) << script;
  EXPECT_THAT(HTTP().Requests(kWrite), IsEmpty());
}

}  // namespace
}  // namespace qx::e2e
