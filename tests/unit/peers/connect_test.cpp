/*
 * Runs the Connect client against a sandbox Zivizer server and checks both what the client returns
 * and how many requests it took. A fixture starts the server with one vault and one item, and
 * tests inject replies for single routes to stand in for a server that fails, is old or answers
 * with the wrong record. An injected reply without Times serves one request, after which the
 * server's own records answer again. Request counts begin at the last ForgetRequests, so that call
 * goes right before the step that is counted.
 */
#include "base/os/file.h"
#include "peers/connect/client.h"
#include "peers/connect/load_struct.h"
#include "sandbox/zivizer/zivizer.h"
#include "support/testing.h"

namespace qx::connect {
namespace {

// The members depend on each other in the order of declaration: the client needs the server's URL,
// and the item needs the vault's ID. Moving Server below the others would use it before it is
// built.
class Connect : public ::testing::Test {
 protected:
  sandbox::Zivizer Server;
  const Client Rest{Server.URL(), std::string(sandbox::Zivizer::kToken)};
  const std::string VaultID = Server.AddVault("App");
  // Two fields share the label "port", and the one inside the section comes first, so a lookup
  // that ignored sections would find 6543 where 5432 is meant.
  const std::string ItemID = Server.AddItem(VaultID, MUST(json::Parse(R"({"title": "DB", "category": "RECIPE",
    "urls": [{"label": "admin", "href": "https://db.example"}], "sections": [{"id": "s", "label": "Replica"}],
    "fields": [{"label": "port", "value": "6543", "section": {"id": "s"}}, {"label": "port", "value": "5432"},
               {"label": "user", "value": "app"}]})")));
};

TEST_F(Connect, CreatesFindsUpdatesAndDeletes) {
  // Both titles invite a misreading: the first holds a quote, filter words and a backslash, which
  // would change a filter if they went in unescaped, and the second has the look of an ID but must
  // still be found as a title.
  for (const std::string title : {R"(a" or title eq "DB\)", "looksjustlikeanidentifier0"}) {
    torvane::Item item = MUST(Rest.CreateItem({.Title = title, .Fields = {{.Label = "pin", .Value = "1"}}}, "App"));
    item.Fields[0].Value = "2";
    EXPECT_EQ(MUST(Rest.UpdateItem(item)).Version, 2);
    EXPECT_EQ(MUST(Rest.GetItem(title, "App")).GetValue("any.pin"), "2");
    ASSERT_OK(Rest.DeleteItemByTitle(title, VaultID));
    // The deletion by title is checked through the ID: a 404 here shows that the item which went
    // is the one created above.
    EXPECT_EQ(ErrorText(Rest.DeleteItemByID(item.ID, "App")), "status 404: Item not found");
  }
  // The loop has deleted what it created, so the first item is the fixture's, whose category
  // "RECIPE" is unknown to the client and reads as "CUSTOM".
  EXPECT_EQ(MUST(Rest.GetItems("App")).at(0).Category.Text, "CUSTOM");
  EXPECT_EQ(MUST(Rest.GetVault(VaultID)).Name, "App");
  EXPECT_EQ(MUST(json::Decode<torvane::Vault>(R"({"type": 3})")).Type.Text, "UNKNOWN");

  // Decoding makes no request, so the last one seen here is that of GetVault.
  const http::Headers sent = Server.HTTP().Requests().back().Header;
  EXPECT_EQ(sent.Get("User-Agent"), "connect-sdk/1.5.3");
  EXPECT_THAT(sent.Get("X-B3-TraceId"), SizeIs(16));
}

// A reply that repeats a member, or gives it in another letter case too, is read by its last, as every reply is.
TEST(ConnectRecords, TheLastOfRepeatedMembersHolds) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"name": "a", "name": "b"})", "b"},
      {R"({"name": "exact", "NAME": "later"})", "later"},
      {R"({"Name": "earlier", "name": "exact"})", "exact"},
  };
  // The second and third rows together show that position decides and not spelling: "NAME" wins
  // when it comes last, and loses to "name" when it comes first.
  for (const auto& [reply, name] : cases) EXPECT_EQ(MUST(json::Decode<torvane::Vault>(reply)).Name, name) << reply;
}

TEST_F(Connect, AListedItemThatKeepsFailingIsAnError) {
  // The fault covers the fetch of a single item but not the listing, so the title is found first
  // and only the fetch fails.
  Server.HTTP().Inject({.Route = "GET /v1/vaults/*/items/*",
                        .Reply = {.Status = 502, .Body = "<html>"},
                        .Times = sandbox::Fault::kAlways});
  EXPECT_EQ(ErrorText(Rest.GetItem("DB", VaultID)), "status 502: Bad Gateway");
  // One request lists by title and one fetches the match, so the 502 was neither retried nor taken
  // for a missing item.
  EXPECT_THAT(Server.HTTP().Requests(), SizeIs(2));
}

TEST_F(Connect, TakesOnlyTheRecordsAskedFor) {
  const std::string otherVaultID = Server.AddVault("Else");
  const std::string otherID = Server.AddItem(otherVaultID, MUST(json::Parse(R"({"title": "DB"})")));
  const std::string fileID = Server.AddFile(ItemID, "key", "bytes");
  const std::string otherFileID = Server.AddFile(ItemID, "other", "bytes");
  // Queues one reply for a route. It is used up by the next matching request, so a test that wants
  // the same wrong answer twice has to queue it twice.
  const auto answer = [&](std::string_view route, const json::Value& body) {
    Server.HTTP().Inject({.Route = std::string(route), .Reply = {.Body = json::Encode(body)}});
  };

  answer("GET /v1/vaults/*", MUST(json::Parse(R"({"id": ")" + otherVaultID + R"(", "name": "App"})")));
  EXPECT_EQ(
      ErrorText(Rest.GetVault(VaultID)),
      fmt::format("the Zivizer server answered the request for vault \"{}\" with vault \"{}\"", VaultID, otherVaultID));
  answer("GET /v1/vaults", json::Array{json::Object{{"id", "1"}}});
  EXPECT_EQ(ErrorText(Rest.GetVaults()), "the Zivizer server gave a vault with the invalid ID \"1\"");
  answer("GET /v1/vaults/*/items", json::Array{Server.Item(otherID)});
  EXPECT_THAT(ErrorText(Rest.GetItems(VaultID)), HasSubstr("for the items of vault"));
  // The file functions refuse a server that does not report version 1.3.0 or later, so this reply
  // names its version; otherwise the error could be about that and not about the wrong file.
  sandbox::Response file = {.Body = json::Encode(json::Object{{"id", otherFileID}, {"name", "other"}})};
  file.Header.Set("Torvane-Zivizer-Version", "1.7.2");
  Server.HTTP().Inject({.Route = "GET /v1/vaults/*/items/*/files/*", .Reply = file});
  EXPECT_THAT(ErrorText(Rest.GetFile(fileID, ItemID, VaultID)), HasSubstr("with file \"" + otherFileID + "\""));

  // A wrong item is not taken for a missing one, to be looked for by title.
  Server.HTTP().ForgetRequests();
  answer("GET /v1/vaults/*/items/*", Server.Item(otherID));
  EXPECT_THAT(ErrorText(Rest.GetItem(ItemID, VaultID)), HasSubstr("with item \"" + otherID + "\""));
  // A second request would mean that the client had gone on to look for the ID as a title.
  EXPECT_THAT(Server.HTTP().Requests(), SizeIs(1));
  // The injected reply is spent, so this gets the true item, which the updates below send.
  torvane::Item item = MUST(Rest.GetItem(ItemID, VaultID));
  answer("PUT /v1/vaults/*/items/*", Server.Item(otherID));
  EXPECT_THAT(ErrorText(Rest.UpdateItem(item)), HasSubstr("with item \"" + otherID + "\""));

  // A record that the server names as asked but titles otherwise is another item.
  json::Value renamed = Server.Item(ItemID);
  // ID and vault stay as asked, so the title is the one thing left that can give the record away.
  renamed.Set("title", "Other");
  const std::string retitled = " titled \"DB\" with an item titled \"Other\"";
  answer("GET /v1/vaults/*/items/*", renamed);
  EXPECT_EQ(ErrorText(Rest.GetItemByTitle("DB", VaultID)),
            "the Zivizer server answered the request for item \"" + ItemID + "\"" + retitled);
  answer("GET /v1/vaults/*/items/*", renamed);
  EXPECT_THAT(ErrorText(Rest.GetItemsByTitle("DB", VaultID)), HasSubstr(retitled));
  answer("PUT /v1/vaults/*/items/*", renamed);
  EXPECT_THAT(ErrorText(Rest.UpdateItem(item)), HasSubstr(retitled));
  // A new item has no ID to compare beforehand, so the title sent is what the answer is held
  // against.
  answer("POST /v1/vaults/*/items", renamed);
  EXPECT_THAT(ErrorText(Rest.CreateItem({.Title = "DB"}, VaultID)), HasSubstr("for a new item" + retitled));

  // Nor is a match fetched whole when there are several.
  Server.HTTP().ForgetRequests();
  // Fills the array with three copies of one item. Several matches are an error by their number
  // alone, before one is fetched, hence the single request.
  answer("GET /v1/vaults/*/items", json::Array(3, Server.Item(ItemID)));
  EXPECT_THAT(ErrorText(Rest.GetItemByTitle("DB", VaultID)), HasSubstr("Found 3 item(s) in vault"));
  EXPECT_THAT(Server.HTTP().Requests(), SizeIs(1));
}

// A server whose filter ignores letter case answers with the title that it holds, as the account service would.
TEST_F(Connect, TakesATitleThatDiffersOnlyInLetterCase) {
  json::Value lower = Server.Item(ItemID);
  lower.Set("title", "db");
  // Finding by title takes a listing and then a fetch, and the title is compared in both, so both
  // replies must carry the lower-case one.
  Server.HTTP().Inject({.Route = "GET /v1/vaults/*/items", .Reply = {.Body = json::Encode(json::Array{lower})}});
  Server.HTTP().Inject({.Route = "GET /v1/vaults/*/items/*", .Reply = {.Body = json::Encode(lower)}});
  EXPECT_EQ(MUST(Rest.GetItem("DB", VaultID)).ID, ItemID);
  Server.HTTP().Inject({.Route = "GET /v1/vaults",
                        .Reply = {.Body = json::Encode(json::Array{json::Object{{"id", VaultID}, {"name", "app"}}})}});
  EXPECT_EQ(MUST(Rest.GetVault("APP")).ID, VaultID);
}

TEST_F(Connect, FetchesFiles) {
  // The name climbs out of its directory; the download below keeps just the last part, "key", and
  // so stays inside the directory given.
  const std::string id = Server.AddFile(ItemID, "../key", "bytes");
  torvane::File file = MUST(Rest.GetFile(id, "DB", "App"));

  const TempDir directory;
  EXPECT_EQ(MUST(Rest.DownloadFile(file, directory.Path(), false)), directory / "key");
  EXPECT_EQ(Shell("cd " + directory.Path() + "; stat -c %a key; cat key"), "600\nbytes");
  EXPECT_TRUE(FailsWith(Rest.DownloadFile(file, directory.Path(), false), "a file already exists"));
  EXPECT_OK(Rest.DownloadFile(file, directory.Path(), true));

  // The downloads above did not fill the file's content. The first GetFileContent does, and the
  // second answers from it, so two reads cost one request.
  Server.HTTP().ForgetRequests();
  EXPECT_EQ(MUST(Rest.GetFileContent(file)) + MUST(Rest.GetFileContent(file)), "bytesbytes");
  EXPECT_THAT(Server.HTTP().Requests(), SizeIs(1));
  EXPECT_EQ(MUST(MUST(json::Decode<torvane::File>(R"({"content": "aGk="})")).Content()), "hi");

  // Put straight behind the server's URL, this path would turn the server's host into user
  // information and make localhost:1 the host that gets the request. A leading slash rules that
  // out.
  torvane::File hostile{.ContentPath = "@localhost:1/"};
  EXPECT_TRUE(FailsWith(Rest.GetFileContent(hostile), "does not begin with \"/\""));
}

TEST_F(Connect, FilesNeedARecentServer) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "need at least version 1.3.0 of Zivizer for this function, detected version 1.2.0 (or earlier). Please"},
      {"1.2.9", "detected version 1.2.9. Please"},
      {"1.3", "(no error)"},
      {"1.10.0", "(no error)"},
      {"2.0.0", "(no error)"},
  };
  // Version parts compare as numbers, so 1.10.0 is later than 1.3.0 although it sorts before it as
  // text. A missing last part counts as met, and a server that reports no version is taken for
  // 1.2.0 or earlier.
  for (const auto& [version, message] : cases) {
    Server.SetVersion(version);
    EXPECT_THAT(ErrorText(Rest.GetFiles(ItemID, VaultID)), HasSubstr(message)) << version;
  }
}

TEST_F(Connect, LoadsAStruct) {
  int64_t port = 0, replicaPort = 0;
  std::string missing = "kept";
  torvane::ItemURL url;
  torvane::ItemSection section;
  torvane::Item item;
  // Field labels must match in letter case, so "Port" finds nothing and its target keeps "kept",
  // with no error. Section and URL labels are looser: "replica" finds "Replica" and "Admin" finds
  // "admin". Without a section, "port" means the field outside any section.
  const StructField fields[] = {
      {.Name = "Port", .Target = &port, .Item = "DB", .Field = "port"},
      {.Target = &replicaPort, .Item = "DB", .Section = "replica", .Field = "port"},
      {.Target = &missing, .Item = "DB", .Field = "Port"},
      {.Target = &url, .Item = "DB", .URL = "Admin"},
      {.Target = &section, .Item = "DB", .Section = "replica"},
      {.Target = &item, .Item = "DB"},
  };
  // Must run before the variable is set: no field names a vault, and QX_VAULT is what they fall
  // back on.
  EXPECT_TRUE(FailsWith(LoadStruct(Rest, fields), "There is no vault for \"Port\" field"));

  const ScopedEnv vault("QX_VAULT", VaultID);
  ASSERT_OK(LoadStruct(Rest, fields));
  EXPECT_EQ(fmt::format("{} {} {} {} {} {}", port, replicaPort, missing, url.URL, section.Label, item.Title),
            "5432 6543 kept https://db.example Replica DB");

  // The item and vault come as arguments here, so the field names neither. Its value is "app",
  // which an integer target cannot take.
  const StructField notANumber[] = {{.Name = "Port", .Target = &port, .Field = "user"}};
  EXPECT_TRUE(FailsWith(LoadStructFromItem(Rest, notANumber, ItemID, "App"), "not a decimal integer"));
}

}  // namespace
}  // namespace qx::connect
