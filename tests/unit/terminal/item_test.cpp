/*
 * Checks the way between a stored item and its text forms: references and assignment statements
 * are parsed and applied to an item, and items are converted to JSON, to human text and back. Many
 * tests start from the item that login builds, change it through assign and read single fields
 * back through fieldOf. Their expected strings rest on the names, order and duplicates in that
 * item, so a change to it reaches many tests. Tables that expect failures also check the wording,
 * and one of them checks that the item stays as it was.
 */
#include "records/itemvalidator/validator.h"
#include "records/model/templates.h"
#include "support/items.h"
#include "support/testing.h"
#include "terminal/input/field_assignment.h"
#include "terminal/input/url_assignment.h"
#include "terminal/output/item_conversion.h"
#include "terminal/output/vault_type.h"

namespace qx {
namespace {

using decryptedvaultitem::DocumentAttributes;
using decryptedvaultitem::FieldType;
using local::DecryptedVaultItem;
using Texts = std::vector<std::string>;

// Builds an item with deliberate clashes. "port" is in two titled sections, "host" is in a titled
// and an untitled one, and "username" is both a built-in field and a section field. Tags, URLs and
// sections are out of order so that sorting shows, and the main URL "y" equals the "work" entry.
DecryptedVaultItem login() {
  return MakeItem(
      "001", R"({"notesPlain":"one\r\ntwo",
      "fields":[{"designation":"username","name":"username","value":"ada"},{"designation":"password","value":"old"}],
      "passwordHistory":[{"value":"older","time":1}],
      "sections":[
        {"name":"z","title":"Zeta","fields":[
          {"k":"string","n":"zhost","t":"host","v":"z"},{"k":"string","n":"zport","t":"port","v":"1"},
          {"k":"string","n":"zuser","t":"username","v":"bob"},
          {"k":"file","n":"zfile","t":"label","v":{"documentId":"doc","fileName":"report","unencryptedSize":3}}]},
        {"name":"plain","fields":[{"k":"string","n":"phost","t":"host","v":"p"}]},
        {"name":"a","title":"Alpha Set","fields":[
          {"k":"string","n":"aport","t":"port","v":"2"},
          {"k":"address","n":"home","t":"Home Address","v":{"city":"Graz","country":"at"}}]}]})",
      R"({"title":"Mail","tags":["b","a","C"],"url":"y","URLs":[{"l":"work","u":"y"},{"l":"home","u":"x"}],"ps":59.9,"pbe":7.5})");
}

// Parsing comes first and in full, so a malformed statement returns before the item is touched.
// The stub uploader keeps just the file name and never reads the content. The final false says
// that the item exists already, which is what permits deletions.
Status assign(DecryptedVaultItem& item, const Texts& statements) {
  const files::Uploader upload = [](std::string_view name, io::Reader&) {
    return DocumentAttributes{.FileName = std::string(name)};
  };
  return item.Update(QX_TRY(input::ParseAndUploadFieldAndFileAssignments(upload, statements, false)));
}

// Just for references that must resolve: parsing and lookup are both wrapped in MUST, and value()
// needs a field to have been found.
decryptedvaultitem::ItemField fieldOf(const DecryptedVaultItem& item, std::string_view reference) {
  return MUST(item.Select(MUST(input::ParseFieldReference(reference)))).value();
}

std::string humanPart(const output::Item& item, std::string_view label) {
  const output::Human human = item.HumanReadable(output::TimeToISO);
  for (const output::HumanField& part : human.Parts()) {
    if (part.Label == label) return part.Value.Text();
  }
  // A marker instead of an empty string keeps an absent part apart from one with no text.
  return "(missing)";
}

TEST(FieldReference, Matching) {
  // A bare name prefers built-in fields and untitled sections: "host" finds phost but not zhost,
  // while "port", found just in titled sections, gives both. A section goes by its title or its
  // name, and case and spaces don't count, so "alphaset.homeaddress" works. A file answers to its
  // file name or document id; its label works just together with the section.
  const std::pair<const char*, Texts> kCases[] = {
      {"USERNAME", {"username"}},
      {"zeta.username", {"zuser"}},
      {"host", {"phost"}},
      {".host", {"phost"}},
      {"z.host", {"zhost"}},
      {"port", {"zport", "aport"}},
      {"alphaset.homeaddress", {"home"}},
      {"website", {"url"}},
      {"notes", {"notesPlain"}},
      {"report", {"zfile"}},
      {"doc", {"zfile"}},
      {"Zeta.label", {"zfile"}},
      {"label", {}},
      {"z.port.x", {}},
  };
  const std::vector<decryptedvaultitem::ItemField> fields = login().Fields();
  for (const auto& [text, wanted] : kCases) {
    Texts names;
    // Match returns positions in the vector it was given, so they must be used with that same
    // vector.
    for (const size_t position : MUST(input::ParseFieldReference(text)).Match(fields))
      names.push_back(fields[position].Name);
    EXPECT_EQ(names, wanted) << text;
  }
  EXPECT_TRUE(FailsWith(input::ParseFieldReferences(Texts{"a", "a.b\n"}), "not in the expected format"));
}

TEST(FieldAssignment, Grammar) {
  using enum FieldType;
  // The first unescaped "=" ends the reference, and the rest is the value as it stands: "1=2"
  // keeps its "=", and "a.b\x" its backslash. Just the last bracket of the field names a type;
  // empty or absent brackets mean concealed. A backslash escapes a period, an equals sign or
  // another backslash, so a\.b.c\== is section "a.b", field "c=" and an empty value. With no "="
  // there is no value at all, which differs from an empty one.
  const struct {
    const char *Statement, *Section, *Field;
    FieldType Type;
    std::optional<std::string> Value;
  } kCases[] = {
      {"=a.b\\x", "", "", kConcealed, "a.b\\x"},
      {"s[x].host[TEXT]=1=2", "s[x]", "host", kString, "1=2"},
      {"a\\.b.c\\==", "a.b", "c=", kConcealed, ""},
      {"a\\\\[]=1", "", "a\\", kConcealed, "1"},
      {".a[b][MonthYear]", "", "a[b]", kMonthYear, {}},
      {"é]", "", "é]", kConcealed, {}},
      {"a\\", "", "a\\", kConcealed, {}},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.Statement);
    const input::FieldAssignment parsed = MUST(input::ParseFieldAssignment(test.Statement));
    EXPECT_EQ(parsed.Reference.Section(), test.Section);
    EXPECT_EQ(parsed.Reference.Field(), test.Field);
    EXPECT_EQ(parsed.Type, test.Type);
    EXPECT_EQ(parsed.Value, test.Value);
  }
}

TEST(FieldAssignment, ParseFailuresCarryTheirPosition) {
  const std::pair<const char*, const char*> kCases[] = {
      {"", "cannot set an empty string"},
      {"a.b.c\\x=1", "more than 1 unescaped period"},
      {"a\\x.b.c=1", R"(special characters ".", "=", and "\" - to include)"},
      {"a[Menu]=1", R"("Menu" is not a supported field type)"},
      {"a[DELETE]", "cannot delete a field when creating an item"},
      {"public key=x", R"(cannot assign the reserved field "public key")"},
      {"a[file]=/no/such/file", "no such file"},
  };
  const std::string_view reserved[] = {"public key"};
  for (const auto& [statement, message] : kCases) {
    // The valid "a=1" goes first so that the failing statement is not at the start. No uploader is
    // needed, because the one file row fails when its path can't be found.
    const auto result = input::ParseAndUploadFieldAndFileAssignments(nullptr, Texts{"a=1", statement}, true, reserved);
    ASSERT_TRUE(FailsWith(result, message));
    // Positions count from 0, so the second statement is 1.
    EXPECT_EQ(result.error().As<input::ErrParseAssignment>()->Position, 1u);
  }
}

TEST(FieldAssignment, AddsChangesAndDeletes) {
  const TempDir directory;
  const std::string path = directory.Write("key", "x");
  DecryptedVaultItem item = login();
  // These go in as one update and cover three cases: a value for a field that exists, a field or
  // section that doesn't exist yet, and a type without a value, which converts the field in place.
  // Deleting a field that isn't there is no error.
  ASSERT_OK(assign(item, {"password=new", "title=Post", "loose=1", "New.when[monthYear]=2024/07", "New.code[otp]=ABCD",
                          "New.[file]=" + path, "Zeta.port[date]=+05", "Zeta.host[otp]", "aport[delete]",
                          "home[delete]", "missing[delete]"}));
  EXPECT_EQ(item.Details->PrimaryPassword(), "new");
  // The replaced password is appended, so the newest entry is at the back, behind "older".
  EXPECT_EQ(item.Details->PasswordHistory.back().Value, "old");
  EXPECT_EQ(item.Overview.Title, "Post");
  // A new field without a section joins the existing untitled one.
  EXPECT_EQ(fieldOf(item, "plain.loose").Type, FieldType::kConcealed);
  // Year and month become one number: 2024 * 100 + 7 = 202407.
  EXPECT_EQ(fieldOf(item, "New.when").Value, json::Value(202407));
  EXPECT_EQ(fieldOf(item, "New.code").Type, FieldType::kOTP);
  // The statement left the field name empty, so the field is called after the file.
  EXPECT_EQ(fieldOf(item, "New.key").GetFile()->FileName, "key");
  // "port" is unambiguous here because aport was deleted in the same update. The text "+05" was
  // read as epoch time 5.
  EXPECT_EQ(fieldOf(item, "port").Value, json::Value(5));
  // Turning a field into a one-time code puts TOTP_ before its name.
  EXPECT_EQ(fieldOf(item, "Zeta.host").Name, "TOTP_zhost");
  EXPECT_EQ(fieldOf(item, "report").Title, "label");
  // Section "a" lost both its fields and is dropped, which leaves "z", "plain" and "New".
  ASSERT_THAT(item.GetSections(), SizeIs(3)) << "the emptied section goes, and the new one comes";
  EXPECT_THAT(item.GetSections()[2].Name, StartsWith("Section_"));

  ASSERT_OK(assign(item, {"Zeta.host[text]"}));
  // Going back to text removes the prefix again, and the value has survived both changes.
  EXPECT_EQ(fieldOf(item, "zhost").GetValueAsString(), "z");
  ASSERT_OK(item.Update(input::NewGeneratedPasswordAssignment("generated", 90)));
  EXPECT_EQ(item.Overview.PS, 100);
}

TEST(FieldAssignment, ADesignatedFieldTakesTheTextAsItStands) {
  DecryptedVaultItem item = login();
  // Built-in fields keep their own type and name, so the bracketed type neither converts nor
  // checks the value: month 13 passes, and "username" gets no TOTP_ prefix.
  ASSERT_OK(assign(item, {"password[date]=2024-01-01", "username[otp]=not a code", "notes[monthYear]=13/13"}));
  EXPECT_EQ(item.Details->PrimaryPassword(), "2024-01-01");
  const decryptedvaultitem::ItemField username = fieldOf(item, "username");
  EXPECT_EQ(username.Value, json::Value("not a code"));
  EXPECT_EQ(username.Name, "username");
  EXPECT_EQ(username.Type, FieldType::kString);
  EXPECT_EQ(item.Details->NotesPlain, "13/13");
  // Without a value there is nothing to store; the statement succeeds and the password stays
  // concealed.
  ASSERT_OK(assign(item, {"password[text]"}));
  EXPECT_EQ(fieldOf(item, "password").Type, FieldType::kConcealed);
}

TEST(FieldAssignment, ARefusalChangesNothing) {
  // An ambiguous name is refused with the id of each candidate, which the user can then type
  // instead. A field that doesn't exist can't be created without a value, and built-in fields can
  // be neither deleted nor given the types date and file.
  const std::pair<const char*, const char*> kCases[] = {
      {"port=3", "by its id:\n\t- for the field \"Zeta.port\": zport\n\t- for the field \"Alpha Set.port\": aport"},
      {"s.new", "cannot add a field with no value s.new"},
      {"new[date]=29/02/2024", "must be YYYY-MM-DD or epoch time format"},
      {"zhost[monthYear]", "must be in YYYYMM or YYYY/MM format"},
      {"username[delete]", R"(cannot delete "username" because it is a built-in field)"},
      {"home=x",
       R"(Nothing changed. Couldn't set the value for "Home Address" because address fields aren't supported yet.)"},
      {"report=x", "a file field takes a file"},
      {"title[date]=2024-01-01", "a built-in field can't have the type date"},
      {"password[file]=/dev/null", "a built-in field can't have the type file"},
  };
  DecryptedVaultItem item = login();
  // One item goes through all the rows and is compared with this single encoding, so a partial
  // change by any row would show.
  const std::string before = json::Encode(item);
  for (const auto& [statement, message] : kCases) {
    EXPECT_TRUE(FailsWith(assign(item, {statement}), message));
    EXPECT_EQ(json::Encode(item), before) << statement;
  }
  // The public key is no field of its own here but an attribute of private_key, yet assigning to
  // it by name is refused rather than adding a new field.
  DecryptedVaultItem key = MakeItem(
      "114",
      R"({"sections":[{"fields":[{"k":"sshKey","n":"private_key","a":{"sshKeyAttributes":{"publicKey":"p"}}}]}]})");
  EXPECT_TRUE(FailsWith(assign(key, {"public key=x"}), R"(the "public key" field cannot be modified)"));
}

TEST(URLAssignment, KeepsThePrimaryURLAmongTheEntries) {
  // The wanted text is the main URL, a colon, then each entry as label=address. The main URL
  // follows its entry: changing "work" to z makes z the main one, and deleting "work" moves it to
  // the remaining x. With no entries left it is empty. An address without a label becomes
  // "website", while "=e" asks for an empty label. Deleting an unknown label is ignored.
  const std::pair<Texts, const char*> kCases[] = {
      {{"z", "=e", "a\\=b=c=d"}, "y: work=y home=x website=z =e a=b=c=d"},
      {{"work=z"}, "z: work=z home=x"},
      {{"home[primary]"}, "x: work=y home=x"},
      {{"new[primary]=z"}, "z: work=y home=x new=z"},
      {{"work[delete]", "gone[delete]"}, "x: home=x"},
      {{"home[delete]", "work[delete]"}, ":"},
      {{"new[primary]"}, R"(cannot add "new" url with no value)"},
      {{"work[delete]=x"}, "cannot modify and delete urls at the same time"},
      {{"work[primary]", "z", "home[primary]"}, "cannot create multiple primary urls"},
  };
  // Takes a fresh item for each row, so rows don't affect one another, and returns errors through
  // the same result as the text.
  const auto outcome = [](const Texts& statements) -> Result<std::string> {
    DecryptedVaultItem item = login();
    QX_TRY(item.UpdateUrl(QX_TRY(input::ParseURLAssignments(statements, false))));
    std::string text = item.Overview.URL + ":";
    for (const auto& entry : item.Overview.URLs) text += " " + entry.L + "=" + entry.U;
    return text;
  };
  for (const auto& [statements, wanted] : kCases) {
    const Result<std::string> result = outcome(statements);
    EXPECT_EQ(result ? *result : ErrorText(result), wanted);
  }
  EXPECT_TRUE(
      FailsWith(input::ParseURLAssignments(Texts{"a[delete]"}, true), "cannot delete urls while creating items"));
  EXPECT_TRUE(FailsWith(input::ParseURLAssignments(Texts{"a\\b"}, true), "a single backslash"));
}

TEST(OutputItem, JSONForm) {
  const json::Value item = json::ToValue(output::ItemFromLocal(login()));
  // Sorting goes by character code, which puts the capital C before a and b.
  EXPECT_EQ(json::Encode(item["tags"]), R"(["C","a","b"])");
  // The entry whose address equals the main URL, here y, is marked as primary.
  EXPECT_EQ(json::Encode(item["urls"]), R"([{"href":"x","label":"home"},{"href":"y","label":"work","primary":true}])");
  // Sections are sorted by label, so the one without a label comes first.
  EXPECT_EQ(json::Encode(item["sections"]),
            R"([{"id":"plain"},{"id":"a","label":"Alpha Set"},{"id":"z","label":"Zeta"}])");
  EXPECT_THAT(item["files"][0]["content_path"].String(), EndsWith("/files/doc/content"));
  // The field keeps the exact entropy of 7.5, while the details show it as the whole number 7.
  EXPECT_EQ(
      json::Encode(output::ItemFromLocal(login()).Fields[1]),
      R"({"id":"password","type":"CONCEALED","purpose":"PASSWORD","label":"password","value":"old","entropy":7.5,)"
      R"("password_details":{"entropy":7,"strength":"GOOD","history":["older"]}})");
  // Even an item with empty details yields a notes field, so the template has something to fill
  // in.
  EXPECT_EQ(json::Encode(output::ItemTemplateFromItem(output::ItemFromLocal(MakeItem("099", "{}")))),
            R"({"title":"","category":"CUSTOM","category_id":"099",)"
            R"("fields":[{"id":"notesPlain","type":"STRING","purpose":"NOTES","label":"notesPlain","value":""}]})");
}

TEST(OutputItem, HumanForm) {
  output::Item item = output::ItemFromLocal(login());
  // Set before the values are hidden, because the text shown for the password is expected to be
  // the hint for this very ID.
  item.ID = std::string(26, 'i');
  item.HideConcealedFields();
  const std::string hint = output::RevealHint(item.ID);
  // Built-in fields come first, then those of the untitled section at the same level, then titled
  // sections with their fields indented. The line break in the notes becomes a newline and a tab,
  // and the country code "at" is written out.
  EXPECT_EQ(humanPart(item, "Fields"), "  username:\tada\n  password:\t" + hint +
                                           "\n  notesPlain:\tone\n\ttwo\n  host:\tp\n"
                                           "  Alpha Set:\n    port:\t2\n    Home Address:\tGraz, Austria\n  Zeta:\n    "
                                           "host:\tz\n    port:\t1\n    username:\tbob");
  EXPECT_EQ(humanPart(item, "Files"), "Zeta:\n  report (3 bytes)");
  EXPECT_EQ(humanPart(item, "URLs"), "  home:\tx\n  work:\ty (primary)");

  // A private key starts right after the colon and its further lines aren't indented, unlike the
  // notes, so the key's lines stay intact. The hint isn't a key, so it gets the usual tab.
  output::ItemField key{.ID = "private_key", .Label = "key", .Value = "a\nb"};
  EXPECT_EQ(key.HumanReadableKeyValue(), "  key:a\nb");
  key.Value = hint;
  EXPECT_EQ(key.HumanReadableKeyValue(), "  key:\t" + hint);
}

TEST(OutputItem, OneTimeCodes) {
  const DecryptedVaultItem stored = MakeItem("110", R"({"sections":[{"fields":[
      {"k":"concealed","n":"TOTP_1","t":"good","v":"JBSWY3DPEHPK3PXP"},{"k":"concealed","n":"TOTP_2","t":"b\u001bad","v":"otpauth://totp/x"}]}]})");
  // Codes are generated during the conversion, not when a field is printed, so the capture has to
  // surround ItemFromLocal. The second label holds an escape character, which must not reach the
  // terminal: the message says plain "bad".
  testing::internal::CaptureStderr();
  const output::Item item = output::ItemFromLocal(stored);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("Failed to generate TOTP code for field bad of item"));
  // Index 0 is the notes field. The code changes with the time, so just its form of six digits can
  // be checked.
  EXPECT_THAT(item.Fields[1].HumanReadableKeyValue(), testing::MatchesRegex("good:\t[0-9]{6}"));
  // A secret that gives no code leaves this empty, and the rest of the item is still converted.
  EXPECT_EQ(item.Fields[2].TOTP, "");
}

TEST(OutputItem, Selection) {
  // Both fields share id and label, so just the section can tell them apart. Entries "a" and "b"
  // share the address x, but the primary flag is given for "b" alone.
  const auto item = MUST(json::Decode<output::Item>(
      R"({"id":"id","urls":[{"label":"a","href":"x"},{"label":"b","href":"x","primary":true},{"label":"b"}],
      "fields":[{"id":"f","label":"pin","value":"1","section":{"id":"s","label":"S"}},{"id":"f","label":"pin","value":"2","section":{"id":"t","label":"T"}}]})"));
  const auto select = [&](std::string text) { return item.Select(MUST(input::ParseFieldReferences(Texts{text}))); };
  EXPECT_EQ(MUST(select("S.pin")).at(0).Value, "1");
  EXPECT_TRUE(FailsWith(select("pin"), R"(The item has more than one "pin" field.)"));
  EXPECT_EQ(ErrorText(select("x")), R"("x" isn't a field in the "id" item)");
  EXPECT_TRUE(FailsWith(select("website"), "item. This may be because"));
  // "a" counts as primary as well, since it has the same address as the flagged entry.
  EXPECT_TRUE(MUST(item.SelectURLs(std::vector{input::URLReference("a")})).at(0).Primary);
  EXPECT_TRUE(FailsWith(item.SelectURL(input::URLReference("b")), R"(more than one "b" url)"));
  // URL labels are matched with their case, unlike field names.
  EXPECT_TRUE(FailsWith(item.SelectURL(input::URLReference("A")), R"("A" isn't a url in the "id" item)"));
}

TEST(OutputItem, Vocabularies) {
  EXPECT_TRUE(FailsWith(json::Decode<output::Item>(R"({"category":"login"})"), R"("login" is an unknown item type)"));
  // A state that isn't a string is reported as an unknown empty name, whereas a vault type has a
  // separate message for that.
  EXPECT_TRUE(FailsWith(json::Decode<output::Item>(R"({"state":1})"), R"("" is an unknown item state)"));
  EXPECT_TRUE(FailsWith(json::Decode<output::VaultType>(R"("P")"), "P is an unknown vault type"));
  EXPECT_TRUE(FailsWith(json::Decode<output::VaultType>("1"), "failed to unmarshal vault type"));
  EXPECT_TRUE(output::IsSSHCategory("SSHKEY"));
  EXPECT_FALSE(output::IsSSHCategory("ssh.key"));
  // Two of three are offered, so needing client support doesn't by itself rule a template out.
  EXPECT_THAT(output::OfferableTemplates({{.UUID = "114", .RequiresClientSupport = true},
                                          {.UUID = "200", .RequiresClientSupport = true},
                                          {.UUID = "201"}}),
              SizeIs(2));
}

TEST(ItemTemplate, Creates) {
  // The input is loose on purpose: two primary URLs, a section without an id, a field that points
  // to an unknown section, and fields without an id or a section.
  auto item = MUST(
      json::Decode<output::Item>(R"({"id":"given","category":"PASSWORD","state":"ARCHIVED","sections":[{"label":"S"}],
      "urls":[{"href":"a","primary":true},{"href":"b","primary":true}],"fields":[
      {"purpose":"PASSWORD","value":"p","entropy":36},{"id":"abc","type":"OTP","section":{"id":"unknown"}},{"type":"CREDIT_CARD_NUMBER"},
      {"id":"d","type":"date","value":"2024-02-29"},{"id":"m","type":"MONTH_YEAR"},{"id":"home","type":"ADDRESS"},{"type":"FILE"}]})"));
  const DecryptedVaultItem created = MUST(output::FullLocalFromItem(item));
  EXPECT_OK(itemvalidator::ValidateVaultItem(created));
  EXPECT_EQ(created.Trashed, "Y");
  // With two entries marked as primary, the last one wins.
  EXPECT_EQ(created.Overview.URL, "b");
  EXPECT_EQ(created.Overview.PS, 50);
  // Fields with an unknown section or none are gathered in the first section; "S" comes second and
  // gets a generated name.
  EXPECT_THAT(created.GetSections()[0].Fields, SizeIs(5));
  EXPECT_THAT(created.GetSections()[1].Name, StartsWith("Section_"));
  EXPECT_EQ(fieldOf(created, "TOTP_abc").Type, FieldType::kOTP);
  // This field came without an id, so its name is derived from its type.
  EXPECT_EQ(fieldOf(created, "ccnum").Type, FieldType::kCreditCardNumber);
  EXPECT_EQ(time::Time::FromUnix(fieldOf(created, "d").Value.Int()).Format("%F %T"), "2024-02-29 00:00:00");

  // Just the category changes from here on, so each refusal below is due to the category alone.
  item.Category = {"SERVER"};
  EXPECT_TRUE(FailsWith(output::FullLocalFromItem(item), R"(You can only use one "password" field.)"));
  item.Category = {"DOCUMENT"};
  EXPECT_TRUE(FailsWith(output::FullLocalFromItem(item), "Document item should have document attributes"));
}

TEST(ItemTemplate, AnEditLosesNothingThatItWasShown) {
  for (const char* code : {"001", "006", "110"}) {
    SCOPED_TRACE(code);
    DecryptedVaultItem stored = login();
    stored.TemplateUUID = code;
    // Details are decoded according to the category code, so they are encoded and read again for
    // each code instead of being carried over.
    stored.Details = MUST(decryptedvaultitem::UnmarshalItemDetails(code, json::Encode(stored.Details)));
    if (stored.TemplateUUID == "006") stored.Details->Document = {.DocumentID = "main"};
    const output::Item shown = output::ItemFromLocal(stored);

    // The edit passes through JSON text, so whatever that form leaves out is really gone from it.
    auto edit = MUST(json::Decode<output::Item>(json::Encode(shown)));
    edit.Tags.clear();
    edit.Fields.push_back({.Type = "OTP", .Label = "code"});
    // The stored item is passed as well, since the edited form alone can't supply everything, such
    // as the parts of an address.
    const DecryptedVaultItem edited = MUST(output::LocalFromItem(edit, &stored));
    const output::Item after = output::ItemFromLocal(edited);
    // Goes over the fields shown before the edit, so the added "code" field doesn't disturb the
    // comparison.
    for (const output::ItemField& field : shown.Fields) {
      EXPECT_EQ(json::Encode(MUST(after.Select(input::FieldReference(field.ID)))), json::Encode(field));
    }
    EXPECT_EQ(json::Encode(after.Files), json::Encode(shown.Files));
    // The address is shown as one line of text, but its separate parts must survive the edit.
    EXPECT_EQ(fieldOf(edited, "home").Value, fieldOf(stored, "home").Value);
    EXPECT_EQ(fieldOf(edited, "code").Type, FieldType::kOTP);
    // The password didn't change, so no second history entry may appear.
    EXPECT_THAT(edited.Details->PasswordHistory, SizeIs(1));
    // Cleared tags must be written as an empty list, not filled in again from the stored item.
    EXPECT_THAT(json::Encode(edited.Overview), HasSubstr(R"("tags":[])"));
  }
}

}  // namespace
}  // namespace qx
