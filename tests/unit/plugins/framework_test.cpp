/*
 * Exercises the plugin framework from stored profiles to the running tool: profile loading and
 * layers, the history of used items, field matching and renaming, import filtering, provisioning
 * and the pinned TLS connection. Vault items are built in memory by itemOf, while tests that touch
 * files work inside a TempDir. Expected failures are matched on their message text.
 */
#include <algorithm>
#include <thread>

#include "base/os/socket.h"
#include "platform/tls/connection.h"
#include "plugins/profiles/layers.h"
#include "plugins/profiles/used_items.h"
#include "plugins/runner/fields.h"
#include "plugins/runner/run.h"
#include "plugins/sdk/provision/provision.h"
#include "plugins/sdk/provisioning.h"
#include "plugins/setup/import.h"
#include "plugins/setup/rename.h"
#include "support/testing.h"

namespace qx {
namespace {

using decryptedvaultitem::VaultItemSection;
using local::DecryptedVaultItem;

// The two ids differ in case as well as letter, and the profile tests rely on it: the lower-case
// one is refused as an account and the upper-case one as a vault.
const std::string kAccount(26, 'A');
const std::string kID(26, 'b');

DecryptedVaultItem itemOf(std::vector<VaultItemSection> sections) {
  return MUST(local::NewDecryptedVaultItem(kID, "112", {.Sections = std::move(sections)}));
}

// The name must exist in the item, because the search result is dereferenced directly. It is the
// second entry of a field initializer, such as "TOTP_1", not the title in the fourth.
decryptedvaultitem::ItemField fieldNamed(const DecryptedVaultItem& item, std::string_view name) {
  const auto fields = item.Fields();
  return *std::ranges::find(fields, name, &decryptedvaultitem::ItemField::Name);
}

// The old form holds a single credential object without plugin, type or usage; these are filled in
// from the registry entry for "gh". It loads although its outer account_id is just "x", with the
// full id inside the credential.
TEST(PluginProfiles, OldFormsAreCompletedAndBadOnesRefused) {
  const registry::Registry plugins("");
  const std::string ids = fmt::format(R"("account_id":"{0}","vault_id":"{1}","item_id":"{1}")", kAccount, kID);
  const auto old = MUST(profiles::NewProfileFromRawJSON(R"({"account_id":"x","credential":{)" + ids + "}}"));
  const auto entry = MUST(profiles::EnsureAllFieldsArePopulated(old, "gh", plugins)).CredentialsDetails.at(0);
  EXPECT_EQ(entry.ParentPlugin + " " + entry.Type + " " + entry.UsageID,
            "github personal_access_token personal_access_token");

  EXPECT_TRUE(FailsWith(profiles::NewProfileFromRawJSON(json::Encode(profiles::Profile{kID})), "valid account UUID"));
  EXPECT_TRUE(
      FailsWith(profiles::NewProfileFromRawJSON(profiles::ItemDetails{kAccount, kAccount, kID}.ToProfile().Encode()),
                "valid vault and item UUIDS"));
  EXPECT_EQ(profiles::Profile{kAccount}.Encode(),
            "{\n\t\"account_id\": \"" + kAccount + "\",\n\t\"credentials\": null\n}");
}

// HOME is a symlink with a trailing slash, while the layer starts from the real path. Walking up
// from real/work reaches real, whose profile is the global one, and comparing the paths as plain
// strings would not show that this is the home directory.
TEST(PluginProfiles, NoSpellingOfTheHomeDirectoryIsADirectoryScope) {
  const TempDir root;
  // This write also creates the directory real, which the mkdir below needs.
  const std::string global = root.Write("real/.qx/plugins/gh.json", profiles::Profile{kAccount}.Encode());
  Shell(fmt::format("cd {}; mkdir real/work; ln -s real link", root.Path()));
  const ScopedEnv home("HOME", root / "link/");
  const auto layer = OpenLayer(profiles::ConfigurationLayerIndex::kDirectory, {"gh", "", root / "real/work"});
  EXPECT_TRUE(FailsWith(layer->GetProfile(registry::Registry("")), "directory configuration not found"));
  // Clearing succeeds when no directory profile exists, and must leave the global file in place.
  EXPECT_OK(layer->ClearProfile());
  EXPECT_TRUE(os::Exists(global));
}

// The history starts as broken JSON and is replaced. Adding a, b, foreign, a gives a, b: the
// second a moves to the front instead of appearing twice, and foreign belongs to another account.
TEST(PluginProfiles, TheHistoryHasTheLatestFirstAndSurvivesCorruption) {
  const TempDir config;
  config.Write("plugins/used_items/gh.json", "[{");
  const profiles::ItemDetails a{"me", "v", "a"}, b{"me", "v", "b"}, foreign{"you", "v", "c"};
  for (const auto& item : {a, b, foreign, a}) ASSERT_OK(AddNewUsedItem(item, "gh", config.Path()));
  EXPECT_THAT(MUST(profiles::UsedItemsForAccount("gh", "me", config.Path())), ElementsAre(a, b));
  EXPECT_TRUE(FailsWith(AddNewUsedItem(a, "../gh", config.Path()), "invalid plugin profile name"));
}

// All threads update the same file, so an update that overwrote another's would leave fewer than
// 16 entries.
TEST(PluginProfiles, ItemsUsedAtOnceAllReachTheHistory) {
  const TempDir config;
  std::vector<std::thread> users;
  for (int i = 0; i < 16; ++i) {
    // The index is captured by value because the loop changes it while the threads run.
    users.emplace_back([&, i] {
      EXPECT_OK(profiles::AddNewUsedItem({"me", "v", std::to_string(i)}, "gh", config.Path()));
    });
  }
  for (std::thread& user : users) user.join();
  EXPECT_THAT(MUST(profiles::UsedItemsForAccount("gh", "me", config.Path())), ::testing::SizeIs(16));
}

// Titles match regardless of case and separators. The field titled "token" is empty, so Token
// takes its value from "credential"; of the three fields that fit Host, the last one, "server",
// supplies the value.
TEST(PluginFields, TitlesMatchInTheirVariations) {
  const schema::CredentialType type{.Fields = {{.Name = "Access Key ID"},
                                               {.Name = "Token"},
                                               {.Name = "Host", .AlternativeNames = {"server"}},
                                               {.Name = "Code"},
                                               {.Name = "Port", .Optional = true}}};
  const auto item = itemOf({{.Fields = {{"string", "1", "key", "ACCESS-key-id"},
                                        {"string", "2", "", "token"},
                                        {"string", "3", "tok", "credential"},
                                        {"string", "4", "one", "host"},
                                        {"string", "5", "two", "Host"},
                                        {"string", "6", "three", "server"},
                                        {"concealed", "TOTP_7", "JBSWY3DPEHPK3PXP", "code"}}}});
  EXPECT_TRUE(runner::ItemHasAllRequiredFields(item, type));
  using testing::Pair;
  // Results come in order of field name. Code holds the current six-digit password rather than the
  // stored seed, and the optional Port is left out without an error.
  EXPECT_THAT(MUST(runner::ItemFieldValues(item, type)),
              ElementsAre(Pair("Access Key ID", "key"), Pair("Code", testing::MatchesRegex("[0-9]{6}")),
                          Pair("Host", "three"), Pair("Token", "tok")));
  EXPECT_TRUE(FailsWith(runner::ItemFieldValues(itemOf({}), type), "could not find field Access Key ID"));
}

TEST(PluginFields, RenamingKeepsOneTimePasswordsAndLosesNoValue) {
  const auto original = itemOf({{.Fields = {{"concealed", "TOTP_1", "JBSWY3DPEHPK3PXP", "mfa"},
                                            {"string", "username", "ada", "login"},
                                            {"address", "3", json::Object{{"city", "Oslo"}}, "office"}}}});
  DecryptedVaultItem item = original;
  ASSERT_OK(item.Update(setup::FieldRenaming(fieldNamed(item, "TOTP_1"), {.Name = "One-Time Password"})));
  EXPECT_EQ(MUST(runner::SearchFieldAndAliasesInItem(item, {.Name = "One-Time Password"})).Type,
            decryptedvaultitem::FieldType::kOTP);

  // Both renames are refused: the first targets Username while the item already has a field named
  // username, and the second starts from an address whose value is an object, not text.
  for (const auto& [from, to] : {std::pair("TOTP_1", "Username"), std::pair("3", "Host")}) {
    // Starting again from the original keeps one round from affecting the next.
    item = original;
    EXPECT_TRUE(
        FailsWith(item.Update(setup::FieldRenaming(fieldNamed(item, from), {.Name = to})), "edit it in Torvane"));
  }
}

// In the second attempt the empty candidate and the blank token are incomplete and "a" repeats the
// first attempt, so "b" leads what is kept. The third attempt holds only a repeated "b" and
// disappears whole, leaving two attempts.
TEST(PluginImport, OnlyTheIncompleteOrRepeatedCandidateIsDropped) {
  const auto token = [](std::string value) { return sdk::ImportCandidate{{{"Token", value}}}; };
  const sdk::ImportOutput found{
      {{{token("a")}}, {{{}, token(""), token("a"), token("b"), token("b")}}, {{token("b")}}}};
  const auto kept = setup::RemoveDuplicateOrInvalidCandidates(found, {.Fields = {{.Name = "Token"}}});
  ASSERT_THAT(kept, SizeIs(2));
  EXPECT_THAT(kept[1].Candidates, SizeIs(2));
  EXPECT_EQ(kept[1].Candidates[0].Fields, token("b").Fields);
}

TEST(PluginProvisioning, ABorrowedCredentialMayBringFilesButNoArguments) {
  const TempDir temp;
  const ScopedEnv cache("TMPDIR", temp.Path());
  const auto [plugin, terraform] = MUST(registry::Registry("").GetByExecutable("terraform"));
  const std::string key(32, 'k');
  // The structured binding is captured through an initializer because not every compiler accepts
  // capturing one directly.
  const auto provisionWith = [&, &terraform = terraform](provision::FileOptions options) {
    const auto provisioner = provision::TempFile([](const auto&) { return "secret"; }, options);
    const runner::CredentialConfiguration configuration{
        itemOf({}), {{{"p", {"P"}}}, {.Name = "Key", .DefaultProvisioner = provisioner}}};
    return runner::Provision({&configuration, 1}, {terraform, {"terraform", "plan"}, "/home/a", "/run", kAccount, key});
  };
  // The leading "~" is resolved against the home directory passed to Provision, "/home/a", not
  // against the HOME of the test process.
  EXPECT_EQ(MUST(provisionWith({.AtFixedPath = "~/.p/key"})).InjectFiles.at(0).Path, "/home/a/.p/key");
  EXPECT_TRUE(FailsWith(provisionWith({.AddArgs = {"{{ .Path }}"}}),
                        "credential P Key is not yet supported for \"Terraform CLI\""));
}

TEST(PluginConnection, TheServerTooAcceptsOnlyThePinnedCertificate) {
  const auto server = tls::Certificate::Generate({}), client = tls::Certificate::Generate({});
  os::SocketPair sockets = MUST(os::MakeSocketPair());
  // The handshake needs both ends at once, so the client runs in its own thread. It pins the right
  // server certificate but presents a fresh one of its own, which leaves the server's check as the
  // one that must fail. Being declared last, the thread is joined before the sockets and
  // certificates it uses are destroyed.
  const std::jthread impostor([&] {
    Ignore(tls::Connection::Establish(sockets.Theirs, tls::Role::kClient, tls::Certificate::Generate({}), server.PEM));
  });
  EXPECT_TRUE(
      FailsWith(tls::Connection::Establish(sockets.Ours, tls::Role::kServer, server, client.PEM), "verify failed"));
}

}  // namespace
}  // namespace qx
