/*
 * Runs qx commands for vaults and their access from start to finish, and compares what they print
 * with what the sandbox service then holds. Each test begins signed in, and uses Box().Seed to put
 * vaults, people and grants into the service without going through a command. HTTP() counts the
 * requests made or gives false replies. Env decides who runs the next command, so the tests with
 * two people save it, sign in as Bob and swap it back.
 */
#include "base/text/strings.h"
#include "e2e/harness.h"

namespace qx::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kSecret[] = "qx://Production/Database/password";
constexpr char kNoProduction[] = "\"Production\" isn't a vault in this account";

class Vault : public QxTest {
 protected:
  void SetUp() override { SignIn(); }

  sandbox::Member AddBob() { return Box().Seed.AddUser("Bob Reed", "bob@example.org"); }

  // The command's JSON output, through a jq filter.
  std::string Jq(std::string_view command, std::string_view filter) {
    // The command goes in before "--format json", so in a pipeline of several commands only the
    // last one gets that flag. The filter stands in single quotes and can't hold one itself. With
    // -j, jq ends its output with no newline, so results compare as they are.
    const Outcome outcome = Sh(fmt::format("qx {} --format json | jq -rj '{}'", command, filter));
    EXPECT_EQ(outcome.Code, 0) << outcome;
    return outcome.Out;
  }
  std::string Names(std::string_view command) { return Jq(command, R"(map(.name) | join(","))"); }

  // Such as Access("user grant", "Bob Reed", "allow_viewing"), on the vault Production.
  static Args Access(std::string_view verb, std::string accessor, std::string permissions = "") {
    // The first word serves twice: "user grant" gives vault user grant --vault Production --user,
    // then the accessor. Empty permissions leave the flag out, which on a revoke takes away all
    // that the accessor has.
    const auto words = text::Split(verb, " ");
    Args args = {"vault", words[0], words[1], "--vault", "Production", "--" + words[0], std::move(accessor)};
    if (!permissions.empty()) args.push_back("--permissions=" + permissions);
    return args;
  }

  // Of an accessor's own entry on Production.
  std::optional<uint64_t> Rights(const sandbox::Accessor& accessor) {
    // No entry gives nullopt, which is not the same as an entry whose ACL is 0. Rights that come
    // through a group don't show here.
    for (const model::VaultAccess& entry : Box().Service.Lock()->EntriesOf(accessor.UUID)) {
      if (entry.VaultUUID == Box().Production.UUID) return entry.ACL;
    }
    return std::nullopt;
  }

  // Decrypts what the service stores, which can differ from what a command shows: the vault listed
  // as Employee is stored as Personal. A vault that is gone makes at() throw.
  json::Value StoredAttributes(const local::DecryptedVault& vault) {
    const crypto::JweB sealed = *Box().Service.Lock()->Vaults.at(vault.UUID).Record.EncAttrs;
    return MUST(json::Decode<json::Value>(MUST(vault.Key.DecryptV1(sealed))));
  }
};

TEST_F(Vault, FromCreationToDeletion) {
  const json::Value created = Json({"vault", "create", "Staging", "--description", "Before release", "--icon", "jet"});
  const std::string id = created["id"].String();
  EXPECT_EQ(
      Jq("vault get staging", "[.id, .description, .type, .items, .attribute_version, .content_version] | join(\"|\")"),
      id + "|Before release|USER_CREATED|0|1|1");

  // An empty description clears the old one, while a flag left out keeps its value. The mode goes
  // out in a request of its own.
  EXPECT_EQ(Ok({"vault", "edit", "Staging", "--name", "QA", "--description", "", "--farwend-mode", "on"}), "");
  EXPECT_EQ(Jq("vault get " + id, "[.name, .description] | join(\"|\")"), "QA|");
  EXPECT_EQ(HTTP().Requests("PUT /api/v1/vault/*/enablefarwend").size(), 1);
  Ok({"vault", "edit", id, "--farwend-mode", "off"});
  EXPECT_EQ(HTTP().Requests("PUT /api/v1/vault/*/disablefarwend").size(), 1);
  // Still one after two edits: the second changed only the mode, so it didn't write the attributes
  // again.
  EXPECT_EQ(HTTP().Requests("PUT /api/v1/vault/*/attrs").size(), 1);

  // The id of a piped object may also be a vault's name, as with Production here. The doubled
  // braces are fmt's escape for single ones.
  EXPECT_EQ(Ok({"vaults", "rm", "-"}, fmt::format(R"([{{"id": "{}"}}, {{"id": "Production"}}])", id)), "");
  EXPECT_EQ(Names("vault list"), "Employee,Shared");
  EXPECT_TRUE(Failed(Qx({"vault", "create", ""}), "You cannot create a vault with no name."));
  EXPECT_TRUE(Failed(Qx({"vault", "create", "X", "--icon", "yak"}), "no icon for keyword yak found"));
}

// A proxy that recorded the traffic gives a listing of vaults from before a rename again.
TEST_F(Vault, AListingMustBeNoOlderThanTheOverview) {
  constexpr char kListing[] = "GET /api/v1/vaults";
  EXPECT_EQ(Names("vault list --cache=false"), "Employee,Production,Shared");
  Ok({"vault", "edit", "Production", "--name", "Live"});
  // Without this, the first script could be answered from what the daemon remembers and never meet
  // the replayed listing.
  StopDaemon();
  HTTP().Inject({.Route = kListing, .Does = sandbox::Fault::kReplay, .Times = sandbox::Fault::kAlways});
  for (const char* script : {"qx vault list", "qx vault list --cache=false"}) {
    const Outcome outcome = Sh(script);
    EXPECT_TRUE(Failed(outcome, fmt::format("the service answered with an older version of vault \"{}\": its "
                                            "attribute version is ",
                                            Box().Production.UUID)))
        << script;
    EXPECT_EQ(outcome.Out, "") << script;
  }
  HTTP().ClearFaults();
  EXPECT_EQ(Names("vault list --cache=false"), "Live,Employee,Shared");
}

TEST_F(Vault, AdministratorsManageANewVaultOnlyIfAllowed) {
  Ok({"vault", "create", "Open", "--allow-admins-to-manage", "T"});
  Ok({"vault", "create", "Closed", "--allow-admins-to-manage", "false"});
  EXPECT_THAT(Names("vault group list Open"), HasSubstr("Administrators"));
  EXPECT_THAT(Names("vault group list Closed"), Not(HasSubstr("Administrators")));
}

TEST_F(Vault, ListSortsByStoredNameAndFilters) {
  const sandbox::Member bob = AddBob();
  for (const char* name : {"beta", "alpha", "Private", "Alpha"}) Box().Seed.AddVault(name, Box().Owner);
  Box().Seed.Grant(Box().Production, bob, sandbox::kRead);
  Box().Seed.Join(Box().TeamMembers, bob);
  Box().Seed.Grant(Box().Seed.AddVault("Locked", bob), Box().Owner, sandbox::kRead);

  // Private comes first whatever its letters. The rest sort without regard to case, Alpha ahead of
  // alpha though it was added later, and Employee stands where its stored name, Personal, falls:
  // between Locked and Production.
  EXPECT_EQ(Names("vault ls"), "Private,Alpha,alpha,beta,Locked,Employee,Production,Shared");
  // Spaces and case in the list don't matter, and a vault must grant every permission named:
  // Locked can be read, but not managed.
  EXPECT_THAT(Names("vault ls --permission 'manage_vault, VIEW_ITEMS'"), Not(HasSubstr("Locked")));
  EXPECT_EQ(Names("vault ls --group 'Team Members'"), "Shared");
  // Shared is here only because Bob joined Team Members, so the filter by user counts access
  // through groups too.
  EXPECT_EQ(Names("vault ls --user bob@example.org"), "Locked,Production,Shared");
  EXPECT_EQ(Jq("vault ls --group 'Team Members' --format json | qx vault get -", ".type"), "EVERYONE");
}

TEST_F(Vault, EditingThePersonalVaultKeepsItsStoredName) {
  Ok({"vault", "edit", "Employee", "--description", "Mine", "--icon", "house"});
  const json::Value stored = StoredAttributes(Box().Personal);
  // The edit writes the attributes back as a whole, so the name shown, Employee, could easily
  // replace the stored one.
  EXPECT_EQ(stored["name"].String(), "Personal");
  EXPECT_EQ(stored["desc"].String(), "Mine");
  EXPECT_NE(stored["avatar"].String(), "");
  EXPECT_TRUE(Failed(Qx({"vault", "edit", "Employee", "--name", "Ours"}), "You can't rename this vault."));
}

TEST_F(Vault, APipeWithoutAnIDSelectsNothing) {
  // Two baits: a missing ID taken as an empty name would find the first vault, and a "-" taken as
  // a name would find the second.
  const local::DecryptedVault nameless = Box().Seed.AddVault("", Box().Owner);
  Box().Seed.AddVault("-", Box().Owner);
  for (const char* input : {R"({"name": "x"})", R"({"id": " "})", "[]"}) {
    EXPECT_TRUE(Failed(Qx({"vault", "delete", "-"}, input), "You must specify the vault")) << input;
    EXPECT_TRUE(Failed(Qx({"vault", "delete"}, input), "You must specify the vault")) << input;
    EXPECT_TRUE(Failed(Qx({"vault", "edit", "--name", "N"}, input), "You must specify the vault")) << input;
  }
  EXPECT_EQ(StoredAttributes(nameless)["name"].String(), "");
}

TEST_F(Vault, AUserReadsBetweenGrantAndRevoke) {
  const sandbox::Member bob = AddBob();
  const json::Value granted = Json(Access("user grant", bob.Email, "allow_viewing"));
  EXPECT_EQ(granted,
            json::Value(json::Object{{"vault_id", Box().Production.UUID},
                                     {"vault_name", "Production"},
                                     {"user_id", bob.UUID},
                                     {"user_email", bob.Email},
                                     {"permissions", "view_items,view_and_copy_passwords,view_item_history"}}));
  // The raw string needs the jq delimiter, since the filter itself contains a parenthesis followed
  // by a quote.
  EXPECT_EQ(Jq("vault user list Production", R"jq(map("\(.name):\(.permissions | length)") | sort | join(","))jq"),
            "Ada Quill:12,Bob Reed:3");

  // SignIn replaces Env, so Ada's must be kept first. The exchange below then saves Bob's and
  // restores hers in one step.
  const auto asAda = Env;
  SignIn(bob);
  EXPECT_EQ(Ok({"read", "-n", kSecret}), "db-s3cret");
  // Bob has just read from Production, but may not manage it, and the refusal is worded as if the
  // vault weren't there.
  EXPECT_TRUE(Failed(Qx(Access("user grant", bob.Email, "manage_vault")), kNoProduction));
  const auto asBob = std::exchange(Env, asAda);

  EXPECT_EQ(Json(Access("user revoke", "Bob Reed"))["permissions"], json::Value(""));
  Env = asBob;
  EXPECT_TRUE(Failed(Qx({"read", kSecret}), kNoProduction));
}

TEST_F(Vault, AMemberReadsThroughAGroupUntilEitherLinkIsCut) {
  const sandbox::Member bob = AddBob();
  const auto asAda = Env;
  SignIn(bob);
  const auto asBob = std::exchange(Env, asAda);
  const auto readAsBob = [&] {
    Env = asBob;
    const Outcome outcome = Qx({"read", "-n", kSecret});
    Env = asAda;
    return outcome;
  };

  Ok({"group", "create", "Ops"});
  EXPECT_EQ(Json(Access("group grant", "Ops", "allow_viewing"))["group_name"].String(), "Ops");
  EXPECT_TRUE(Failed(readAsBob(), kNoProduction));
  // The order matters. The first cut takes Bob out of the group and the next turn puts him back,
  // but nothing renews the group's own grant, so cutting that must come last.
  for (const Args& cut :
       {Args{"group", "user", "revoke", "--group", "Ops", "--user", bob.Email}, Access("group revoke", "Ops")}) {
    Ok({"group", "user", "grant", "--group", "Ops", "--user", bob.Email});
    EXPECT_EQ(readAsBob().Out, "db-s3cret");
    // Bob can read at this point, yet only accessors with an entry of their own are listed, so he
    // is found through Ops alone.
    EXPECT_EQ(Names("vault user list Production"), "Ada Quill");
    EXPECT_EQ(Names("group list --vault Production"), "Ops");
    Ok(cut);
    EXPECT_TRUE(Failed(readAsBob(), kNoProduction));
  }
}

TEST_F(Vault, PermissionsChangeOnlyWithTheirDependencies) {
  const sandbox::Member bob = AddBob();
  EXPECT_TRUE(
      Failed(Qx(Access("user grant", "Bob Reed", "export_items")),
             R"(failed to grant permissions to the user "Bob Reed" for vault "Production": the permission(s) )"
             "export_items are dependent on the permission(s) view_items, view_and_copy_passwords, view_item_history"));
  Ok(Access("user grant", "Bob Reed", "view_items"));
  Ok(Access("user grant", "Bob Reed", "create_items"));
  // 0xA0 is view_items, 0x20, plus create_items, 0x80. Taking create_items away below leaves 0x20.
  EXPECT_EQ(Rights(bob), 0xA0);
  EXPECT_TRUE(
      Failed(Qx(Access("user revoke", "Bob Reed", "view_items")), "failed to revoke permissions from the user"));
  Ok(Access("user revoke", "Bob Reed", "create_items"));
  EXPECT_EQ(Rights(bob), 0x20);
  Ok(Access("user revoke", "Bob Reed", "view_items"));
  // Revoking the last permission removes the entry itself, rather than leaving one with no rights.
  EXPECT_EQ(Rights(bob), std::nullopt);

  Box().Seed.Grant(Box().Production, Box().Owners, sandbox::kRead | sandbox::kManage);
  Box().Seed.Grant(Box().Production, Box().Recovery, sandbox::kManage);
  Ok(Access("group revoke", "Owners", "allow_viewing,allow_managing"));
  // Owners keeps manage_vault even though allow_managing was revoked, and the entry seeded for
  // Recovery isn't listed.
  EXPECT_EQ(Jq("vault group ls Production", "map(.name, .permissions[]) | join(\",\")"), "Owners,manage_vault");
  EXPECT_TRUE(Failed(Qx({"vault", "user", "revoke", "--vault", "Employee", "--user", "Ada Quill"}),
                     "Cannot revoke permissions to your built-in"));

  Box().Service.Lock()->Account.Tier->Name = "team-starter";
  EXPECT_TRUE(
      Failed(Qx(Access("user grant", "Bob Reed", "view_items")), "view_items is not valid for your account tier"));
  // On this tier the set is granted and reported under its own name, where the default account
  // spells out its three permissions.
  EXPECT_EQ(Json(Access("user grant", "Bob Reed", "allow_viewing"))["permissions"].String(), "allow_viewing");
}

TEST_F(Vault, ATerminalOffersTheMissingPermissions) {
  const sandbox::Member bob = AddBob();
  Args grant = Access("user grant", bob.Email, "export_items");
  // Access leaves out the program's name, which a command line for a terminal has to start with.
  grant.insert(grant.begin(), "qx");
  const auto answer = [&](std::string_view reply, std::string_view result) {
    Terminal terminal(CommandOf(grant));
    terminal.Expect("Would you like to grant them as well? [Y/n] ");
    terminal.SendLine(reply);
    terminal.Expect(result);
    EXPECT_EQ(terminal.Wait().Code, 0);
  };

  // With --no-input the command reports the missing permissions instead of asking, even at a
  // terminal.
  Args silent = grant;
  silent.push_back("--no-input");
  Terminal terminal(CommandOf(silent));
  terminal.Expect("are dependent on");
  answer("n", "Cancelled command.");
  EXPECT_EQ(Rights(bob), std::nullopt);
  answer("", "export_items");
  // The empty reply took the default, yes. Four bits are set, for export_items and the three
  // permissions it depends on, 0x20 being view_items again.
  EXPECT_EQ(Rights(bob), 0x400430);
}

}  // namespace
}  // namespace qx::e2e
