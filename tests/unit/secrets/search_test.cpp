/*
 * Looks up vaults, people, groups, items, service accounts and tokens by ID, name or similar text
 * on a sandbox server, and checks the record chosen or the error given. A test seeds the sandbox
 * first and then calls API(), which signs the owner in once and hands out the same client
 * afterwards. Faults injected through HTTP make the server refuse, fail or contradict its own
 * records. The closing test filters a list in memory and takes just the templates from the
 * sandbox.
 */
#include "records/model/item_link.h"
#include "sandbox/sandbox.h"
#include "secrets/filters/filters.h"
#include "secrets/search/group.h"
#include "secrets/search/item.h"
#include "secrets/search/people.h"
#include "secrets/search/service_account.h"
#include "secrets/search/vault.h"
#include "unit/velmo/machine.h"
#include "velmo/auth/signin.h"
#include "velmo/device/device.h"

namespace qx::search {
namespace {

class Search : public testing::Test {
 protected:
  // Signs in on first use, as answers are kept: seed the account before.
  velmo::API& API() {
    if (api_) return *api_;
    const auto signedIn =
        MUST(auth::SigninWithCredentialsAndHeaders(Box.Owner.Computed, MUST(device::BuildDevice()).ModelDevice, {}));
    api_ = MUST(velmo::NewAPIWithSessionAndCache(signedIn.Session));
    return *api_;
  }

  // The item's ID, or the error.
  std::string Find(std::string_view item, std::string_view vault = "", bool includeArchived = false) {
    const auto found = ItemFromQuery(API(), item, vault, includeArchived);
    return found ? found->UUID : found.error().Message();
  }

  // trashed is N for a live item, Y for an archived one and D for a deleted one. Passing id allows
  // the same ID to be put into two vaults.
  std::string Put(const local::DecryptedVault& vault, std::string_view title, std::string trashed = "N",
                  std::string id = sandbox::NewID()) {
    return Box.Seed.PutItem(vault, {.Overview = json::Object{{"title", title}}, .Trashed = std::move(trashed)},
                            std::move(id));
  }

  // Members are built in the order written: HTTP refers into Box, and trust_ needs machine_ for
  // the file and Box for the certificate, so they must stay below those two.
  Machine machine_;
  sandbox::Sandbox Box;
  sandbox::Server& HTTP = Box.Service.HTTP();

 private:
  // OpenSSL takes its trusted certificates from the file named by this variable, so it has to be
  // set before API() opens the first connection to the sandbox.
  ScopedEnv trust_{"SSL_CERT_FILE", machine_.Home.Write("service.pem", Box.Certificate.PEM)};
  std::shared_ptr<velmo::API> api_;
};

TEST_F(Search, KeepsAVaultOnlyForTheSameQuestion) {
  Box.Seed.Grant(Box.Production, Box.TeamMembers, sandbox::kRead);
  const local::DecryptedVault readOnly = Box.Seed.AddVault("Read only", Box.Robot);
  Box.Seed.Grant(readOnly, Box.Owner, sandbox::kRead);

  EXPECT_EQ(MUST(VaultFromQuery(API(), Box.Personal.UUID)).Attrs.Name, "Employee");
  EXPECT_EQ(MUST(VaultFromQuery(API(), "read ONLY")).UUID, readOnly.UUID);
  // Clears the log so that the check after the next lookup proves it was answered without a
  // request.
  HTTP.ForgetRequests();
  EXPECT_OK(VaultFromQuery(API(), readOnly.UUID));
  EXPECT_THAT(HTTP.Requests(), IsEmpty());
  // Asking for a permission makes it another question. The vault kept above must not answer it, as
  // the owner was granted just kRead there.
  EXPECT_TRUE(
      FailsWith(VaultFromQuery(API(), readOnly.UUID, {}, {model::permission::kEditItems}), "does not have access"));

  EXPECT_OK(VaultFromQuery(API(), "Production"));
  // The plain answer from the line above must not be reused either, because this lookup also needs
  // the accessors.
  EXPECT_THAT(MUST(VaultFromQuery(API(), "Production", {model::vault_attr::kAccessors})).Access, SizeIs(3));
  // The optional form turns a miss into an empty value instead of an error.
  EXPECT_FALSE(MUST(OptionalVaultFromQuery(API(), "Private")));
  EXPECT_TRUE(FailsWith(VaultsFromIDs(API(), {"Shared", "None"}), "unable to find vault with ID 'None'"));
}

TEST_F(Search, ReportsAVaultThatVanishesAfterItWasListed) {
  // The fault sits on the route for a single vault, so the listing still names Production and the
  // failure comes at the second step, when its accessors are fetched.
  HTTP.Inject({.Route = "GET /api/v3/vault/*", .Reply = {.Status = 404}});
  EXPECT_TRUE(FailsWith(VaultFromQuery(API(), "Production", {model::vault_attr::kAccessors}),
                        "vault \"Production\" was found but could no longer be retrieved"));
}

TEST_F(Search, FindsExactlyOneUser) {
  const auto add = [&](std::string_view name, std::string_view email, std::string_view state = "A") {
    return Box.Seed.AddUserInState(name, email, state, "R", Box.Robot.Keyset).UUID;
  };
  add("", "nameless@acme.example");
  add("Bo Twin", "bo@acme.example");
  const std::string twin = add("bo twin", "bo2@acme.example");
  const std::string deleted = add("Cy Gone", "cy@acme.example", "D");

  // Letter case and spaces at the ends are ignored, but the double space inside "Ada  Quill" is
  // not collapsed. The alphabet has the 26 characters of an ID and still gives the ordinary miss.
  // A blank query is trimmed to nothing and must not match the user whose name is empty.
  const std::pair<std::string, std::string> cases[] = {
      {" ada QUILL ", Box.Owner.UUID},
      {"bo2@acme.example", twin},
      {" " + twin, twin},
      {"BO TWIN", "There are 2 users that match \"BO TWIN\"."},
      {"Ada  Quill", "isn't a user in this account"},
      {"abcdefghijklmnopqrstuvwxyz", "isn't a user in this account"},
      {deleted, "isn't a user in this account"},
      {" ", "\"\" isn't a user in this account"},
  };
  for (const auto& [query, want] : cases) {
    const auto user = UserFromQuery(API(), query);
    EXPECT_THAT(user ? user->UUID : ErrorText(user), HasSubstr(want)) << query;
  }
}

TEST_F(Search, FindsExactlyOneGroup) {
  const auto add = [&](std::string_view name) { return Box.Seed.AddGroup(name, "U", 0, Box.Robot.Keyset).UUID; };
  const std::string dev = add("Dev");
  add("dev");
  const std::string capitals = add("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  const std::string deleted = add("Old");
  Box.Service.Lock()->Groups.at(deleted).State = "D";

  EXPECT_TRUE(MUST(GroupFromQuery(API(), dev)).PubKey);
  // This name is as long as an ID, so a query that looks like an ID must still be tried as a name.
  EXPECT_EQ(MUST(GroupFromQuery(API(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ")).UUID, capitals);
  // The optional form excuses a miss, as for the deleted group below, but not an ambiguity.
  EXPECT_TRUE(FailsWith(OptionalGroupFromQuery(API(), "DEV"), "There are 2 groups that match \"DEV\"."));
  EXPECT_TRUE(FailsWith(GroupFromQuery(API(), deleted), "isn't a group in this account"));
  EXPECT_FALSE(MUST(OptionalGroupFromQuery(API(), deleted)));
}

TEST_F(Search, FindsItemsInAnyVault) {
  Box.Seed.Grant(Box.Seed.AddVault("Managed", Box.Robot), Box.Owner, sandbox::kManage);
  const std::string archived = Put(Box.Shared, "Mail", "Y");
  const std::string titledLikeAnID = Put(Box.Shared, "looksjustlikeanidentifier0");
  // The inner call runs first and its ID is used again, so Production and Shared hold different
  // items under one ID.
  const std::string copied = Put(Box.Shared, "Copy", "N", Put(Box.Production, "Original"));
  Put(Box.Shared, "Gone", "D");

  // The archived Mail in Shared is passed over in a search by name, whereas an exact ID finds it
  // below without includeArchived.
  EXPECT_EQ(Find("mail"), Box.MailID);
  EXPECT_EQ(Find("admin@acme.example"), Box.WebsiteID);
  EXPECT_EQ(Find(archived), archived);
  EXPECT_EQ(Find("looksjustlikeanidentifier0"), titledLikeAnID);
  EXPECT_EQ(Find("Mail", "Shared", true), archived);
  EXPECT_THAT(Find("Mail", "", true), HasSubstr("\t* for the item \"Mail\" in vault Employee: " + Box.MailID + "\n"));
  EXPECT_THAT(Find(copied), StartsWith("More than one item with ID \"" + copied + "\" exist."));
  EXPECT_THAT(Find(copied), HasSubstr("\t* for the item \"Copy\" in vault Shared: --vault " + Box.Shared.UUID + "\n"));
  EXPECT_EQ(Find("None"), "\"None\" isn't an item. Specify the item with its UUID, name, or domain.");
  EXPECT_THAT(Find("Gone", "Shared", true),
              HasSubstr("isn't an item in the \"Shared\" vault (including Archived items)."));
  EXPECT_EQ(ErrorText(DocumentFromQuery(API(), "Mail", "")), "The item you requested (\"Mail\") is not a document.");

  model::ItemLinkInfo link{Box.Service.Lock()->Account.UUID, Box.Shared.UUID, archived, "my.torvane.example"};
  EXPECT_EQ(Find(link.String()), archived);
  // A fresh ID in a link to the right account gives an ordinary miss. Once the account is changed
  // as well, the item is still unknown, yet the answer is the advice to open the link, so the
  // foreign account takes precedence.
  link.ItemUUID = sandbox::NewID();
  EXPECT_THAT(Find(link.String()), EndsWith("\" isn't an item in any vault."));
  link.AccountUUID = sandbox::NewUpperCaseID();
  EXPECT_THAT(Find(link.String()), EndsWith("open the link in your web browser: " + link.String()));
}

TEST_F(Search, SkipsOnlyAVaultThatIsOutOfReach) {
  const std::string route = "GET /api/v1/vault/" + Box.Shared.UUID + "/items/overviews";
  HTTP.Inject({.Route = route, .Reply = {.Status = 403, .Body = "{}"}});
  EXPECT_EQ(Find("Mail"), Box.MailID);
  // The 403 above just leaves Shared out of the search. A 500 has to end it, since a match there
  // could go unnoticed. kAlways keeps the fault in place for repeated requests.
  HTTP.Inject({.Route = route, .Reply = {.Status = 500, .Body = "{}"}, .Times = sandbox::Fault::kAlways});
  EXPECT_THAT(Find("Mail"), HasSubstr("failed to listMatchingItemsInVault"));
}

TEST_F(Search, FindsServiceAccountsServersAndTokens) {
  const auto add = [&](std::string_view name, const char* type, std::vector<model::ServiceAccountToken> tokens = {}) {
    const std::string id = Box.Seed.AddServiceAccount(name, Box.Robot.Keyset).UUID;
    const auto state = Box.Service.Lock();
    sandbox::User& user = state->Users.at(id);
    user.Record.CreatedAt = time::Time::FromCivil({2024, 3, 5, 15, 4});
    user.ServiceAccount->Type = type;
    user.ServiceAccount->Tokens = std::move(tokens);
    return id;
  };
  const std::string tokenID = sandbox::NewID();
  const std::string server = add("Deploy", "C", {{.Name = "ci", .TokenInfo = {.ID = tokenID}}, {.Name = "CI"}});
  const std::string twin = add("Twin", "M");
  add("twin", "M");

  // The server added above is also called Deploy but has type C, so asking for M leaves the robot
  // as the single match.
  for (const std::string& query : {std::string(" deploy "), Box.Robot.UUID, Box.Robot.Email}) {
    EXPECT_EQ(MUST(ServiceAccountFromQuery(API(), query, "M")).UUID, Box.Robot.UUID) << query;
  }
  EXPECT_TRUE(FailsWith(ServiceAccountFromQuery(API(), " Twin", "C"), "\"Twin\" isn't a service account."));
  // Both twins have type M, so the name is ambiguous and the message lists them by creation time,
  // with hour 15 and minute 4 written as 3:04 PM.
  EXPECT_TRUE(FailsWith(ServiceAccountFromQuery(API(), "Twin", "M"),
                        "\t* for the service account created on \"Mar 05, 2024 3:04 PM\": \"" + twin + "\"\n"));

  EXPECT_THAT(MUST(ConnectFromQuery(API(), "deploy")), IsEmpty());
  EXPECT_THAT(MUST(TokensFromQuery(API(), "", "")), SizeIs(2));
  // Token names are compared with case, so ci does not find CI as well. The second pair asks by ID
  // and must reach the same token.
  for (const auto& [token, of] : {std::pair<std::string, std::string>{"ci", "Deploy"}, {tokenID, server}}) {
    const std::vector<output::TokenLookup> found = MUST(TokensFromQuery(API(), token, of));
    ASSERT_THAT(found, SizeIs(1));
    EXPECT_EQ(found[0].TokenInfo.ID + found[0].IntegrationUUID, tokenID + server);
  }

  const VaultGroups groups = MUST(GroupsByVault(API(), "Shared"));
  EXPECT_EQ(groups.VaultUUID, Box.Shared.UUID);
  EXPECT_EQ(groups.Groups.at(0).UUID, Box.TeamMembers.UUID);
}

// The listing through which a name found its service account gave the type looked for; the record fetched then shows
// another, and is refused as one that the name does not find.
TEST_F(Search, HoldsAServiceAccountFoundByNameToTheTypeLookedFor) {
  const std::string id = Box.Seed.AddServiceAccount("Relay", Box.Robot.Keyset).UUID;
  // Besides checking the normal case, this lookup makes the server send the listing that is
  // replayed below.
  EXPECT_EQ(MUST(ServiceAccountFromQuery(API(), "Relay", "M")).UUID, id);
  const std::vector<sandbox::Response> listing = HTTP.Replies("GET /api/v1/serviceaccounts");
  ASSERT_THAT(listing, Not(IsEmpty()));
  Box.Service.Lock()->Users.at(id).ServiceAccount->Type = "C";
  // The replayed listing still gives type M while the record now says C, which sets the two steps
  // of the lookup against each other.
  HTTP.Inject({.Route = "GET /api/v1/serviceaccounts", .Reply = listing.back(), .Times = sandbox::Fault::kAlways});
  EXPECT_TRUE(FailsWith(ServiceAccountFromQuery(API(), "Relay", "M"),
                        "found as \"Relay\", with a service account that \"Relay\" does not name"));
}

TEST_F(Search, FiltersByCategoryAndState) {
  const model::Templates templates = Box.Service.Lock()->Templates;
  // An item has to pass both filters: b is of another category and c is archived, which leaves a
  // and d in their order. Category names ignore case, as login shows.
  const auto kept = filters::FilterDecryptedVaultItems(
      {{.UUID = "a", .TemplateUUID = "001", .Trashed = "N"},
       {.UUID = "b", .TemplateUUID = "003", .Trashed = "N"},
       {.UUID = "c", .TemplateUUID = "102", .Trashed = "Y"},
       {.UUID = "d", .TemplateUUID = "102", .Trashed = "N"}},
      {MUST(filters::CategoriesFilter({"login", "Database"}, templates)), filters::NotArchivedFilter});
  ASSERT_THAT(kept, SizeIs(2));
  EXPECT_EQ(kept[0].UUID + kept[1].UUID, "ad");
  EXPECT_EQ(ErrorText(filters::CategoriesFilter({"Login", "Recipe"}, templates)), "Unknown item category Recipe");
}

}  // namespace
}  // namespace qx::search
