#include <algorithm>
#include <set>

#include "base/text/unicode.h"
#include "records/decryptedvaultitem/address.h"
#include "records/decryptedvaultitem/details.h"
#include "records/decryptedvaultitem/overview.h"
#include "records/decryptedvaultitem/password_strength.h"
#include "records/decryptedvaultitem/ssh_key.h"
#include "support/testing.h"

namespace qx::decryptedvaultitem {
namespace {

ItemDetails details(std::string_view code, std::string document) {
  return MUST(UnmarshalItemDetails(code, std::move(document))).value();
}

ItemDetails withFields(std::string_view code, std::string_view fields) {
  return details(code, fmt::format(R"({{"sections":[{{"name":"s","fields":[{}]}}]}})", fields));
}

std::vector<std::string> namesOf(const std::vector<ItemField>& fields) {
  std::vector<std::string> names;
  for (const ItemField& field : fields) names.push_back(field.Name);
  return names;
}

TEST(ItemDetails, UnknownKeysTravelWithTheirRecords) {
  ItemDetails read =
      details("110", R"({"z":{"b":9007199254740993,"a":"<"},"sections":[{"name":"a","x":1},null,{"name":"b","y":2}]})");
  std::swap(read.Sections.front(), read.Sections.back());
  EXPECT_EQ(json::Encode(read),
            R"({"notesPlain":"","passwordHistory":[],"sections":[{"name":"b","title":"","y":2},)"
            R"({"name":"","title":""},{"name":"a","title":"","x":1}],"z":{"a":"\u003c","b":9007199254740993}})");
}

// A key spelled in another case is read, and kept beside ours when the record is written if it sorts before ours. Of
// several keys that match ours the last one holds, so one that sorts after ours goes: an edit would read back as the
// value it replaced.
TEST(ItemDetails, KeysInAnotherCaseAreReadAndKept) {
  ItemDetails read = details("003", R"({"NotesPlain":"old"})");
  EXPECT_EQ(read.NotesPlain, "old");
  read.NotesPlain = "new";
  const std::string written = json::Encode(read);
  EXPECT_THAT(written, ::testing::AllOf(HasSubstr(R"("NotesPlain":"old")"), HasSubstr(R"("notesPlain":"new")")));
  EXPECT_EQ(details("003", written).NotesPlain, "new");

  for (const char* stored : {R"({"notesplain":"old"})", R"({"NOTESPLAIN":"old","notesplain":"older"})"}) {
    ItemDetails edited = details("003", stored);
    edited.NotesPlain = "new";
    EXPECT_EQ(details("003", json::Encode(edited)).NotesPlain, "new") << stored;
  }
}

// Another client may have written a key twice, or in two letter cases: the last one gives the value, and an unknown
// key keeps its last.
TEST(ItemDetails, TheLastOfRepeatedKeysHolds) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"notesPlain":"a","notesPlain":"b"})", "b"},
      {R"({"notesPlain":"a","NotesPlain":"b"})", "b"},
      {R"({"NotesPlain":"b","notesPlain":"a"})", "a"},
      {R"({"notesPlain":"exact","NOTESPLAIN":"later"})", "later"},
  };
  for (const auto& [document, notes] : cases) EXPECT_EQ(details("003", document).NotesPlain, notes) << document;

  ItemDetails read = details("003", R"({"other":1,"notesPlain":"a","other":{"kept":2},"other":"last"})");
  read.NotesPlain = "new";
  EXPECT_EQ(json::Encode(read), R"({"notesPlain":"new","other":"last","passwordHistory":[],"sections":[]})");
}

TEST(ItemDetails, RemovedFieldsStayRemoved) {
  for (const char* key : {"fields", "Fields"}) {
    ItemDetails read = details("110", fmt::format(R"({{"sections":[{{"{}":[{{"k":"concealed","v":"old"}}]}}]}})", key));
    read.Sections[0].Fields.clear();
    EXPECT_THAT(details("110", json::Encode(read)).Sections[0].Fields, IsEmpty()) << key;
  }
}

TEST(ItemDetails, MalformedDocumentsFail) {
  for (const char* document : {"", "word", "{", "{} {}"}) {
    EXPECT_TRUE(FailsWith(UnmarshalItemDetails("001", document), "item data doesn't appear to be JSON")) << document;
  }
  for (const char* document :
       {"[]", R"({"sections":["x"]})", R"({"fields":[{"value":1}]})", R"({"passwordHistory":[{"time":1.5}]})",
        R"({"sections":[{"fields":[{"a":[]}]}]})", R"({"sections":[{"fields":[{"k":"file","v":"x"}]}]})"}) {
    EXPECT_FALSE(UnmarshalItemDetails("001", document).ok()) << document;
  }
  EXPECT_FALSE(MUST(UnmarshalItemDetails("001", " null")).has_value());
  EXPECT_FALSE(UnmarshalOverview(R"({"URLs":{}})").ok());
  EXPECT_FALSE(UnmarshalOverview(R"({"title":"a"}x)").ok());
}

TEST(ItemDetails, LoginsGetTheirMissingFields) {
  const ItemDetails login =
      details("001", R"({"fields":[{"designation":"Username"},{"designation":"password","value":"p"}]})");
  EXPECT_THAT(namesOf(login.GetFields()), ElementsAre("Username", "password", "username", "notesPlain"));
  EXPECT_EQ(login.PrimaryPassword(), "p");
  EXPECT_THAT(namesOf(details("0001", "{}").GetFields()), ElementsAre("notesPlain"));
}

TEST(ItemDetails, PrimaryValues) {
  const struct {
    const char *Code, *Fields, *Username, *Password, *TOTP;
  } kCases[] = {
      {"110", R"({"n":"email","v":"e"},{"n":"UserName","v":"u"},{"k":"concealed","v":"p"})", "u", "p", ""},
      {"110", R"({"k":"concealed"},{"n":"account","v":7},{"n":"email","v":"e"},{"k":"concealed","v":"p"})", "7", "",
       ""},
      {"110", R"({"k":"email","v":"e"},{"k":"concealed","n":"TOTP_1","v":"t"})", "", "", "t"},
      {"110", R"({"k":"concealed","n":"totp","v":"t"})", "", "t", ""},
      {"110", R"({"k":"concealed","v":{}})", "", "", ""},
      {"005", R"({"k":"email","v":"e"},{"k":"concealed","v":"p"})", "e", "", ""},
      {"001", R"({"k":"email","v":"e"},{"k":"concealed","v":"p"})", "", "", ""},
  };
  for (const auto& test : kCases) {
    const ItemDetails read = withFields(test.Code, test.Fields);
    EXPECT_EQ(read.PrimaryUsername(), test.Username) << test.Fields;
    EXPECT_EQ(read.PrimaryPassword(), test.Password) << test.Fields;
    EXPECT_EQ(read.PrimaryTOTP(), test.TOTP) << test.Fields;
  }
}

// The old file's password history goes; the notes, the sections and what another client added stay.
TEST(ItemDetails, MergingAFileDropsThePasswordHistoryAndKeepsTheRest) {
  const ItemDetails old = details("006", R"({"x":1,"notesPlain":"n","sections":[{"name":"s"}],)"
                                         R"("passwordHistory":[{"value":"h"}],"PasswordHistory":[{"value":"H"}],)"
                                         R"("documentAttributes":{"fileName":"a","uti":"u"}})");
  const json::Value merged = json::ToValue(MUST(MergeDocumentItemDetails({.FileName = "b"}, old)));
  EXPECT_EQ(merged["x"].Int(), 1);
  EXPECT_EQ(merged["notesPlain"], "n");
  EXPECT_EQ(merged["sections"][0]["name"], "s");
  EXPECT_EQ(merged["passwordHistory"], json::Array{});
  EXPECT_EQ(merged.Find("PasswordHistory"), nullptr);
  EXPECT_EQ(old.PasswordHistory.size(), 1);
  EXPECT_EQ(merged["documentAttributes"]["fileName"].String(), "b");
  EXPECT_TRUE(merged["documentAttributes"]["uti"].IsNull());
  EXPECT_TRUE(FailsWith(MergeDocumentItemDetails({}, details("001", "{}")), "but it was loginItemDetails"));
}

TEST(ItemField, TypeAndText) {
  using enum FieldType;
  const struct {
    const char* Stored;
    FieldType Type;
    const char* Text;
  } kCases[] = {
      {R"({"k":"concealed","n":"totp_1","v":"x"})", kOTP, "x"},
      {R"({"k":"string","n":"CCNUM","v":true})", kCreditCardNumber, "true"},
      {R"({"k":"ccnum","v":0.5})", kUnknown, "0.5"},
      {R"({"k":"OTP","v":[1]})", kUnknown, ""},
      {R"({"k":"date","v":1.7e9})", kDate, "1700000000"},
      {R"({"k":"string","v":{"city":"c"}})", kString, ""},
      {R"({"k":"address","v":{"city":"c","zip":1234567}})", kAddress, "c, 1234567"},
      {R"({"k":"file"})", kFile, ""},
  };
  for (const auto& test : kCases) {
    const ItemField field = MUST(json::Decode<VaultItemField>(test.Stored)).ToItemField();
    EXPECT_EQ(field.Type, test.Type) << test.Stored;
    EXPECT_EQ(field.GetValueAsString(), test.Text) << test.Stored;
  }
}

TEST(Address, FollowsItsCountry) {
  const std::pair<const char*, const char*> kCases[] = {
      {"us", "street, city, state, zip, United States"},
      {"es-cn", "street, zip, city, state, Canary Islands"},
      {"AT", "street, zip, city, Austria"},
      {"KY", "street, state, Cayman Islands"},
      {"TW", "Taiwan, zip, state, city, street"},
      {"CI", "street, zip, city, Côte d`Ivoire"},
      {"Canada", "street, city, state, Canada, zip"},
      {"", "street, city, state, zip"},
  };
  for (const auto& [country, text] : kCases) {
    EXPECT_EQ(AddressMapToString(json::ToValue(AddressFieldValue{"city", country, "state", "street", "zip"})), text);
  }
  EXPECT_EQ(AddressMapToString(json::ToValue(AddressFieldValue())), "");
}

TEST(Overview, EditedAndRemovedURLsSurviveAWrite) {
  for (const char* key : {"URLs", "urls"}) {
    VaultItemOverview overview =
        MUST(UnmarshalOverview(fmt::format(R"({{"url":"a","{}":[{{"l":"x","u":"a"}}]}})", key)));
    overview.SetURL("b");
    EXPECT_EQ(json::Encode(MUST(UnmarshalOverview(json::Encode(overview))).URLs), R"([{"l":"","u":"b"}])");
    overview.URL.clear();
    overview.URLs.clear();
    EXPECT_EQ(json::Encode(overview), R"({"ainfo":"","pbe":0,"pgrng":false,"title":""})");
  }
}

TEST(PasswordStrength, Scores) {
  const struct {
    const char *Username, *Password;
    double Score;
  } kCases[] = {
      {"u", "", 0},
      {"", "PassWord", 1},
      {"", "dr4g0n", 10},
      {"", "Dr4g0n", 16},
      {"", "qzxjvkwpfm", 42},
      {"", "qzxjvkwpfmb", 45},
      {"", " ", 8},
      {"", "\t", 2},
      {"éü", "éü", -6},
      {"QZXJV", "qzxjv", 0},
      {"", "Cathy1", 1},
      {"QZXJV", "qzxjv8262.", 32},
      {"", "assword draft", 57},
      {"", "dragon dragon1", 66},
      {"", "Qzxjvkwpfm8262#qzxjv", 90},
      {"", "Qzxjvkwpfm8262#qzxjvkwpfmbb", 100},
  };
  for (const auto& test : kCases)
    EXPECT_EQ(CalculatePasswordStrength(test.Username, test.Password), test.Score) << test.Password;
}

TEST(PasswordStrength, TheCommonPasswordsAreTenThousandDistinctOnes) {
  static constexpr char kList[] =
#include "records/decryptedvaultitem/common_passwords.inc"
      ;
  const std::vector<std::string> entries = text::Fields(kList);
  const std::set<std::string> distinct(entries.begin(), entries.end());
  EXPECT_EQ(entries.size(), 10'000u);
  EXPECT_EQ(distinct.size(), entries.size());
  for (const std::string& entry : entries) {
    EXPECT_TRUE(entry.size() >= 4 && entry.size() <= 18 && entry == text::ToLower(entry) &&
                std::ranges::all_of(entry, [](char c) { return c > ' ' && c <= '~'; }))
        << entry;
  }
  EXPECT_EQ(std::string_view(kList).front(), ' ') << "each entry stands between two blanks";
  EXPECT_EQ(std::string_view(kList).back(), ' ');
}

TEST(SSHKey, DerivedFieldsAreShownAndNeverStored) {
  const ItemDetails key = withFields(
      "114", R"({"n":"other"},{"k":"sshKey","n":"private_key","a":{"sshKeyAttributes":{"publicKey":"pub"}}})");
  const std::vector<ItemField> fields = key.GetFields();
  EXPECT_THAT(namesOf(fields),
              ElementsAre("public_key", "fingerprint", "private_key", "key_type", "notesPlain", "other"));
  EXPECT_TRUE(fields[0].ReadOnly);
  EXPECT_EQ(fields[0].GetValueAsString(), "pub");
  EXPECT_THAT(json::Encode(key), Not(HasSubstr("public_key")));

  const ItemDetails bare = withFields("114", R"({"k":"sshKey","n":"private_key","a":{"sshKeyAttributes":7}})");
  EXPECT_THAT(namesOf(bare.GetFields()), ElementsAre("private_key", "notesPlain"));
}

}  // namespace
}  // namespace qx::decryptedvaultitem
