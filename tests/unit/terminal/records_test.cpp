/*
 * Checks how model and local records become output records, and how those look as JSON and as
 * human text. Most tests build a small record by hand, convert it and compare the encoded result,
 * with attention to values that are missing or have no name. The last two follow a record or
 * message through the final writer, with its filtering, character encoding and colours.
 */
#include "records/local/vault.h"
#include "records/model/group.h"
#include "records/model/session.h"
#include "records/model/user.h"
#include "support/terminal.h"
#include "support/testing.h"
#include "terminal/output/account.h"
#include "terminal/output/color.h"
#include "terminal/output/group.h"
#include "terminal/output/integration.h"
#include "terminal/output/item.h"
#include "terminal/output/item_printer.h"
#include "terminal/output/user.h"
#include "terminal/output/vault.h"
#include "terminal/qxio/human_text.h"

namespace qx::output {
namespace {

// The half second tells the two forms apart: JSON keeps it as 00.5Z, while the human text stops at
// whole seconds.
const time::Time kMay = time::Time::FromCivil({2024, 5, 1, 9, 30, 0, 500'000'000});

// Gives one label, a tab and a value per line, before any columns are aligned.
std::string humanText(const auto& record) { return qxio::KeyValueText(record.HumanReadable(TimeToISO)); }

TEST(Records, RelativeTimes) {
  // Ages are cut down and not rounded: 47 hours are one day, 90 seconds one minute and 359 days
  // eleven months. The exception is 540 days, about a year and a half, which already reads as two
  // years. A negative age lies in the future.
  const std::pair<time::Duration, const char*> cases[] = {
      {999ms, "now"},
      {1s, "1 second ago"},
      {59s, "59 seconds ago"},
      {-90s, "1 minute from now"},
      {47h, "1 day ago"},
      {29 * 24h, "4 weeks ago"},
      {359 * 24h, "11 months ago"},
      {540 * 24h, "2 years ago"},
      {13'319 * 24h, "36 years ago"},
  };
  for (const auto& [age, expected] : cases) EXPECT_EQ(RelativeTime(kMay - age, kMay), expected);
  // A time that was never set gets words instead of a count of years.
  EXPECT_EQ(RelativeTime({}, kMay), "a long while ago");
}

TEST(Records, AUserWhoNeverSignedIn) {
  const User user = UserFromModel({.UUID = "U", .CreatedAt = kMay, .Name = "Al", .State = "0", .Type = "G"});
  // Times that are not set are written to JSON as the first day of year 1, but left out of the
  // human text. A state code without a name becomes UNKNOWN.
  EXPECT_EQ(json::Encode(user),
            R"({"id":"U","name":"Al","type":"GUEST","state":"UNKNOWN","created_at":"2024-05-01T09:30:00.5Z",)"
            R"("updated_at":"0001-01-01T00:00:00Z","last_auth_at":"0001-01-01T00:00:00Z"})");
  EXPECT_EQ(humanText(user), "ID:\tU\nName:\tAl\nState:\tUNKNOWN\nType:\tGUEST\nCreated:\t2024-05-01T09:30:00Z");
}

TEST(Records, PermissionsByName) {
  // Three bits are set here, yet only two names come back.
  model::Group group{.Type = "B", .Permissions = 0x40300};
  // The entry for the other vault has all bits set, so rights taken from the wrong entry would
  // show at once.
  group.VaultAccess = {{.VaultUUID = "other", .ACL = ~0ul},
                       {.VaultUUID = "v", .ACL = model::VaultPermissionBits("create_items")}};
  EXPECT_THAT(GroupFromLocal(group).Permissions, ElementsAre("RECOVER_ACCOUNTS", "VIEW_ADMINISTRATIVE_SIDEBAR"));
  EXPECT_EQ(GroupFromLocal(group).Type, "UNKNOWN_TYPE");
  EXPECT_THAT(PermissionsGroupFromLocal(group, "v", "B").Permissions, ElementsAre("create_items"));
  // The same bits under account type T go by a different name than under B.
  EXPECT_THAT(PermissionsGroupFromLocal(group, "v", "T").Permissions, ElementsAre("allow_editing"));
  EXPECT_THAT(PermissionsGroupFromLocal(group, "none", "B").Permissions, IsEmpty());
}

TEST(Records, VaultsAndIntegrations) {
  local::DecryptedVault vault;
  vault.Type = "P";
  vault.Attrs = {.Name = "Private", .Desc = "GYkuBJsjEZmMUuiP"};
  EXPECT_THAT(json::Encode(VaultFromLocal(vault)), EndsWith(R"("items":0,"type":"PERSONAL"})"));

  model::Session session;
  session.RawURL = "my.example";
  // The address was given without a scheme and gets https. Both spellings of the key carry it.
  EXPECT_EQ(json::Encode(IntegrationInfoFromSASession(session)),
            R"({"url":"https://my.example","URL":"https://my.example","user_uuid":"","account_uuid":"",)"
            R"("user_type":"SERVICE_ACCOUNT","ServiceAccountType":"SERVICE_ACCOUNT"})");

  TokenLookup lookup;
  // A vault without rights is listed with a null acl, not with an empty array.
  lookup.TokenInfo.Vaults = {{"v", 0}};
  const PartialConnectToken token = PartialConnectTokenFromLookup("B", lookup);
  EXPECT_THAT(json::Encode(token), HasSubstr(R"("features":null,"vaults":[{"id":"v","acl":null}])"));
  EXPECT_EQ(token.HumanReadable(TimeToISO).Parts().back().Value.Text(), "never");
  // The reset time is relative although humanText passes the ISO formatter.
  EXPECT_THAT(humanText(RateLimit{.Reset = 120}), EndsWith("Reset:\t2 minutes from now"));
}

TEST(ItemPrinter, FiltersAndThenConverts) {
  Item item;
  item.Fields = {{.ID = "username", .Type = "STRING", .Value = "日本\u202e"},
                 {.ID = "password", .Type = "CONCEALED", .Value = "a,b"}};
  const auto printed = [&](std::string format, std::string encoding) {
    io::StringWriter out;
    const std::vector fields = {input::FieldReference("username"), input::FieldReference("password")};
    MUST(ItemPrinter{qxio::SafeWriter(out), format, fields, encoding}.Write(item));
    return out.Text();
  };
  // JSON puts the keys in alphabetical order, not in the order asked for, and escapes the
  // direction override.
  EXPECT_EQ(printed("json", ""), "{\"password\":\"a,b\",\"username\":\"日本\\u202e\"}\n");
  // The override is removed while the text is still Unicode, and the rest is then turned into
  // Shift-JIS. In the other order the filter would meet bytes such as 0x93 that are not valid
  // UTF-8.
  EXPECT_EQ(printed("", "sjis"), "\x93\xfa\x96\x7b,\"a,b\"\n");
}

TEST(PrintInBox, HonoursNoColor) {
  const ScopedEnv term("TERM", "xterm");
  const std::string border(34, '#');
  // Nine characters, 23 spaces and the closing two make 34, the width of the border.
  const std::string line = "# Careful" + std::string(23, ' ') + " #\n";
  for (const bool color : {true, false}) {
    // An empty NO_COLOR counts as not set. The variable is in place before the Terminal starts, so
    // the body sees it.
    const ScopedEnv noColor("NO_COLOR", color ? "" : "1");
    Terminal terminal([] { return PrintInBox(os::Stderr(), kBoldYellow, "Careful").ok() ? 0 : 1; });
    ASSERT_TRUE(terminal.Wait().Success());
    // The line carries its own line end, which therefore falls inside the coloured part, while the
    // border is reset before its line end.
    EXPECT_EQ(terminal.Transcript(),
              fmt::format(fmt::runtime(color ? "\x1b[33;1m{0}\x1b[0;22m\n\x1b[33;1m{1}\x1b[0m\x1b[33;1m{0}\x1b[0;22m\n"
                                             : "{0}\n{1}{0}\n"),
                          border, line));
  }
}

}  // namespace
}  // namespace qx::output
