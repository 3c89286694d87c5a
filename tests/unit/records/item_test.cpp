/*
 * Takes stored items through decryption, editing, validation and encryption, together with the
 * files attached to them. Items are either sealed under a fresh vault key and decrypted, or built
 * by MakeItem from JSON text. Edits go through Update, which applies SetField objects that find
 * their field by name. MUST unwraps results a test relies on, while FailsWith checks the error
 * text, so a change of wording can break tests here. Several results are compared as encoded JSON,
 * where member order counts too.
 */
#include "records/local/item.h"

#include "base/encoding/encoding.h"
#include "base/text/strings.h"
#include "records/itemvalidator/validator.h"
#include "records/local/file.h"
#include "records/local/vault.h"
#include "records/model/item.h"
#include "security/crypto/keyset.h"
#include "security/crypto/muk.h"
#include "security/keygen/keygen.h"
#include "support/items.h"
#include "support/testing.h"

namespace qx::local {
namespace {

using decryptedvaultitem::ItemField;

// Returns a copy of the first field with this name, which serves later calls as a handle to the
// stored field. An unknown name throws, so a misspelt one stops the test.
ItemField named(const DecryptedVaultItem& item, std::string_view name) {
  for (const ItemField& field : item.Fields()) {
    if (field.Name == name) return field;
  }
  throw std::runtime_error(fmt::format("no field {}", name));
}

std::string section(std::string_view fields) {
  return fmt::format(R"({{"sections":[{{"name":"s","fields":[{}]}}]}})", fields);
}

// The lookup happens in Apply, not in the constructor, so each change sees the item as earlier
// ones left it. A missing name leaves Apply as an exception, not as a failed Status.
struct SetField : FieldModification {
  SetField(std::string name, std::string value, double entropy = 0) : Name(name), Value(value), Entropy(entropy) {}
  Status Apply(DecryptedVaultItem& item) const override { return item.SetValue(named(item, Name), Value); }
  double GetPasswordEntropy() const override { return Entropy; }

  std::string Name;
  std::string Value;
  double Entropy;
};

TEST(KeyChain, OpensAnAccountSealedByAnotherImplementation) {
  const std::string secretKey = "A3-23456B-CDEFGH-JKLMN-PQRST-VWXYZ-23456";
  // The script gets a capitalised address and a password with a space at each end, kept by the
  // single quotes; unlock passes them in lower case and unpadded. Opening works only if both
  // spellings lead to the same key.
  const json::Value account =
      MUST(json::Parse(Shell(fmt::format("/usr/bin/python3 {} Ada@example.com ' pässword ' {}",
                                         text::ShellQuote(SourcePath("tests/data/seal_account.py")), secretKey))));
  const auto stored = MUST(json::FromValue<crypto::EncryptedKeysets>(account["keysets"]));
  const crypto::EncryptedKeysetV1& first = *MUST(stored[0].AsV1());
  const auto unlock = [&](std::string_view password) {
    return first.DecryptV1(MUST(first.ComputeMUK("ada@example.com", password, MUST(crypto::NewSecretKey(secretKey)))));
  };
  EXPECT_FALSE(unlock("password").ok());
  // The password opens the first keyset only; that one opens the second, whose keys lead on to the
  // vault, the item and its file.
  const crypto::Keysets keysets = {MUST(stored[1].Decrypt(MUST(unlock("pässword"))))};
  EXPECT_OK(keysets[0]->AsV2());

  const DecryptedVault vault = MUST(DecryptVault([&](std::string_view kid) { return KeysetWithKID(keysets, kid); },
                                                 MUST(json::FromValue<model::Vault>(account["vault"]))));
  DecryptedVaultItem item = MUST(vault.DecryptVaultItem(MUST(json::FromValue<model::VaultItem>(account["item"]))));
  EXPECT_EQ(item.VaultName, "Shared");
  EXPECT_EQ(item.Overview.Title, "Mail");
  EXPECT_EQ(named(item, "password").GetValueAsString(), "s3crét 🔑");
  EXPECT_EQ(MUST(DecryptFile(MUST(item.Files()).at(0), MUST(base64::RawURLDecode(account["file"].String())))).Content,
            "1234 5678\n");
  // Reading needed no signing key, but writing the same item back does, and it ends in an error
  // instead of an unsigned result.
  EXPECT_TRUE(
      FailsWith(vault.EncryptVaultItem(item), "Couldn't sign the document because the signing key is missing."));
}

TEST(Item, EveryCategoryKeepsItsUnknownKeysThroughAnEdit) {
  const DecryptedVault vault = NewEmptyVault("vault", keygen::GenerateSymmetric());
  json::Value record = json::ToValue(keygen::GenerateSymmetric().JWK());
  // Within each text, the different kinds of record carry different values under new, so a
  // mismatch shows which kind lost its unknown member.
  record.Set("new", 10);
  const std::string key = json::Encode(record);
  const auto withKeys = [&](std::string_view text) { return text::ReplaceAll(text, "KEY", key); };
  const std::string file = withKeys(R"({"documentId":"file","encryptedSize":17,"encryptionKey":KEY,"fileName":"f",
      "integrityHash":"h","nonce":"0123456789abcdef","signingKey":KEY,"unencryptedSize":1,"new":6})");
  // FILE is replaced by text in which KEY is already filled in, so both file records arrive with
  // complete keys. The first number is the largest unsigned 64-bit value, which a detour through
  // double would change.
  const std::string details = text::ReplaceAll(R"({"new":18446744073709551615,"notesPlain":"n","password":"p",
      "documentAttributes":FILE,"passwordHistory":[{"value":"h","time":1,"new":2}],
      "fields":[{"designation":"username","name":"u","type":"T","value":"ada","new":3},
                {"designation":"password","name":"p","type":"P","value":"p"}],
      "sections":[{"name":"s","title":"S","attributes":{"new":7},"new":4,"fields":[
        {"k":"string","n":"edited","t":"","v":"before","a":{"new":8},"new":5},
        {"k":"address","n":"home","t":"","v":{"city":"c","new":9}},
        {"k":"file","n":"f","t":"","v":FILE}]}]})",
                                               "FILE", file);
  const std::string overview =
      withKeys(R"({"title":"before","url":"u","URLs":[{"l":"","u":"u","new":1}],"tags":["t"],"ps":5,
      "pbe":0,"pgrng":false,"icons":{"new":2,"detail":{"fileId":"icon","nonce":"","encryptionKey":KEY,"signingKey":KEY,"new":3}},"new":[4]})");

  for (const std::string& code :
       text::Split("001 002 003 004 005 006 100 101 102 103 104 105 106 107 108 109 110 111 112 113 114 999", " ")) {
    SCOPED_TRACE(code);
    DecryptedVaultItem item = MUST(vault.DecryptVaultItem({
        .UUID = std::string(26, 'a'),
        .TemplateUUID = code,
        .CreatedAt = time::Time::FromUnix(1),
        .UpdatedAt = time::Time::FromUnix(2),
        .ItemVersion = 3,
        .EncOverview = MUST(vault.Key.EncryptV1(overview)),
        .EncDetails = MUST(vault.Key.EncryptV1(details)),
    }));
    ASSERT_OK(item.Update(std::vector<SetField>{{"edited", "after"}, {"title", "after"}}));
    EXPECT_OK(itemvalidator::ValidateVaultItem(item));

    const model::VaultItem written = MUST(vault.EncryptVaultItem(item));
    const auto edited = [](std::string_view text) {
      return MUST(json::Parse(text::ReplaceAll(text, "before", "after")));
    };
    json::Value wantedOverview = edited(overview);
    // The input has no ainfo and the subtitle depends on the category, so the expectation borrows
    // it from the item; the Subtitles test checks its content.
    wantedOverview.Set("ainfo", item.Overview.Ainfo);
    EXPECT_EQ(MUST(vault.Key.DecryptV1(*written.EncOverview)), json::Encode(wantedOverview));
    EXPECT_EQ(MUST(vault.Key.DecryptV1(*written.EncDetails)), json::Encode(edited(details)));
    EXPECT_EQ(written.ItemVersion, 3u);
    // The data names three files: the icon, the one in documentAttributes and the one in the file
    // field. Category 006 is expected to reference all three, the others two, with the icon first.
    ASSERT_THAT(written.FileReferences, SizeIs(code == "006" ? 3 : 2));
    EXPECT_EQ(written.FileReferences[0].FileID, "icon");
  }
}

TEST(Item, WithoutDetailsItCanBeReadButNotWritten) {
  const DecryptedVault vault = NewEmptyVault("vault", keygen::GenerateSymmetric());
  EXPECT_TRUE(FailsWith(vault.DecryptVaultItem({}), "missing encrypted message"));
  DecryptedVaultItem item = MUST(vault.DecryptVaultItem({.EncOverview = MUST(vault.Key.EncryptV1("{}"))}));
  EXPECT_THAT(item.Fields(), SizeIs(2));
  EXPECT_THAT(MUST(item.Files()), IsEmpty());
  // Even the title, which is kept in the overview, can't be changed while the details are missing.
  EXPECT_FALSE(item.Update(SetField("title", "x")).ok());
  EXPECT_TRUE(FailsWith(vault.EncryptVaultItem(item), "data is nil"));
}

TEST(Item, AFieldOutlivesGrowthAndMovesButNotItsRemoval) {
  DecryptedVaultItem item = MakeItem("110", section(R"({"n":"a"},{"n":"b"},{"n":"c","t":"title"})"));
  // These copies are taken before the vectors grow and the item moves. Growth relocates the stored
  // fields, so a copy that remembered an address would no longer find its field.
  const ItemField a = named(item, "a"), b = named(item, "b");
  item.Details->Sections[0].Fields.resize(1000);
  item.Details->Sections.resize(1000);
  DecryptedVaultItem moved = std::move(item);
  ASSERT_OK(moved.SetValue(b, "new"));
  EXPECT_EQ(named(moved, "b").GetValueAsString(), "new");
  ASSERT_OK(moved.RemoveField(a));
  // With a gone, b sits at the index a had. A stale copy that went by index alone would overwrite
  // b, so the call has to notice that its own field is missing.
  EXPECT_TRUE(FailsWith(moved.SetValue(a, "lost"), "no longer has"));
  EXPECT_EQ(moved.Fields()[0].Name, "tags") << "a stored field hides the built-in title";
}

TEST(Item, PasswordChangesAreRecorded) {
  DecryptedVaultItem item = MakeItem("005", "{}");
  // The entropy of 90 belongs to notesPlain and comes after the password's 36, so an update that
  // used the last value it saw would rate the password by the wrong field.
  ASSERT_OK(item.Update(std::vector<SetField>{{"password", "one"}, {"password", "two", 36}, {"notesPlain", "n", 90}}));
  EXPECT_EQ(item.Overview.PS, 50);
  EXPECT_TRUE(item.Overview.PGRNG);
  ASSERT_OK(item.Update(SetField("password", "qzxjvkwpfm")));
  EXPECT_EQ(item.Overview.PS, 42);
  EXPECT_FALSE(item.Overview.PGRNG);
  EXPECT_EQ(item.Overview.PBE, 0);
  // Three passwords were set but two are recorded, because the empty value before the first isn't
  // kept. The oldest comes first, which puts two at index 1.
  ASSERT_THAT(item.Details->PasswordHistory, SizeIs(2));
  EXPECT_EQ(item.Details->PasswordHistory[1].Value, "two");
}

TEST(Item, TagsAndURL) {
  DecryptedVaultItem item = MakeItem("003", "{}");
  ASSERT_OK(item.Update(SetField("tags", "p, q,,r")));
  item.AppendTags(std::vector<std::string>{"q", "s", " p"});
  // The added q is already present and is skipped. The tag with a leading space is compared as
  // given, so it doesn't count as p, yet it is stored without the space; hence the second p.
  EXPECT_THAT(*item.Overview.Tags, ElementsAre("p", "q", "r", "s", "p"));
  EXPECT_OK(item.SetURL(""));
  EXPECT_TRUE(FailsWith(item.SetURL("x"), "You can only set URL fields"));
}

TEST(Item, Subtitles) {
  const std::string longLine = std::string(79, 'x');
  // A ccnum value keeps its first and last four digits; 1 23 has too few, so nothing is shown. The
  // long note has 79 one-byte letters before two two-byte ones: a cut at 80 bytes would split the
  // first é, and the expected text leaves that letter out whole. A hostname counts for 102 but not
  // for 112.
  const struct {
    std::string Code, Details, Subtitle;
  } kCases[] = {
      {"001", "{}", "—"},
      {"001", R"({"fields":[{"designation":"username","value":"ada"}]})", "ada"},
      {"002", section(R"({"k":"string","n":"ccnum","v":"1234 5678 9012 3456"})"), "1234 **** 3456"},
      {"002", section(R"({"k":"string","n":"ccnum","v":"1 23"})"), ""},
      {"003", R"({"notesPlain":"first\nsecond"})", "first"},
      {"003", R"({"notesPlain":")" + longLine + R"(éé"})", longLine},
      {"004", section(R"({"n":"lastname","v":"Quintal"},{"n":"firstname","v":"Ferrow"})"), "Ferrow Quintal"},
      {"004", section(R"({"n":"lastname","v":"Quintal"})"), "Quintal"},
      {"005", "{}", "Fri Jan  2 00:00:05 UTC 1970"},
      {"102", section(R"({"n":"hostname","v":"db"})"), "db"},
      {"112", section(R"({"n":"hostname","v":"db"})"), ""},
      {"114", section(R"({"n":"private_key","a":{"sshKeyAttributes":{"fingerprint":"SHA256:x"}}})"), "SHA256:x"},
  };
  for (const auto& test : kCases) {
    // Starting from a stale subtitle shows that an empty result really overwrites the old one.
    DecryptedVaultItem item = MakeItem(test.Code, test.Details, R"({"ainfo":"stale"})");
    // 86405 seconds are one day of 86400 and 5 more, hence 2 January, 00:00:05. The zone is fixed
    // to UTC because it is part of the printed text.
    item.CreatedAt = time::Time::FromUnix(86405).UTC();
    item.UpdateSubtitle();
    EXPECT_EQ(item.Overview.Ainfo, test.Subtitle);
  }

  DecryptedVaultItem abroad = MakeItem("005", "{}");
  // The time stays in its own zone, 05:06:07 and not 06:21:07 UTC, and the offset is printed where
  // a zone name would stand.
  abroad.CreatedAt = MUST(time::Time::ParseRFC3339("2024-03-04T05:06:07-01:15"));
  abroad.UpdateSubtitle();
  EXPECT_EQ(abroad.Overview.Ainfo, "Mon Mar  4 05:06:07 -0115 2024");
}

TEST(Item, Match) {
  const DecryptedVaultItem item = MakeItem("001", "{}", R"({"title":"Émail","ainfo":"ada",
      "URLs":[{"u":"www.example.co.uk"},{"u":"https://www.other.org/login"}]})");
  for (const char* query : {"éMAIL", "ADA@émail", "example.co.uk", "ada@example.co.uk", "other.org/login"}) {
    EXPECT_TRUE(item.Match(query)) << query;
  }
  for (const char* query :
       {"", "ada@", "Example.co.uk", "co.uk", "www.example.co.uk", "ADA@example.co.uk", "other.org"}) {
    EXPECT_FALSE(item.Match(query)) << query;
  }
  EXPECT_TRUE(item.Match(item.UUID));
}

TEST(Item, AShareCarriesNoFilesHistoryOrIcon) {
  // The word secret marks what must not be passed on, so one text search over the share finds a
  // leak in whichever part it sits. PasswordHistory has a capital P: taken for an unknown member,
  // it would survive just as kept does.
  const DecryptedVaultItem item = MakeItem("006", R"({"kept":1,"PasswordHistory":[{"value":"secret"}],
      "documentAttributes":{"documentId":"secret"},"sections":[{"name":"s","secret":1,
      "fields":[{"k":"file","v":{"documentId":"secret"}},{"k":"reference","v":"secret"}]}]})",
                                           R"({"icons":{"detail":{"fileId":"secret"}}})");
  const DecryptedVaultItem share = MUST(NewDecryptedShareItem("vault", "006", *item.Details, item.Overview));
  EXPECT_THAT(json::Encode(share), Not(HasSubstr("secret")));
  EXPECT_EQ(
      json::Encode(share.Details),
      R"({"documentAttributes":null,"kept":1,"notesPlain":"","passwordHistory":[],"sections":[{"name":"s","title":""}]})");
  EXPECT_NE(share.UUID, item.UUID);
}

TEST(File, DamageIsRefused) {
  io::StringReader content("");
  const EncryptedFile file = MUST(EncryptFile("empty", content));
  // Encryption adds 16 bytes even to empty content. Cutting one off below leaves 15, short of the
  // size recorded in the attributes.
  EXPECT_EQ(file.EncryptedSize, 16u);
  decryptedvaultitem::DocumentAttributes attributes = file.DocumentAttributes();
  EXPECT_EQ(MUST(DecryptFile(attributes, file.EncryptedContent)).Name, "empty");
  EXPECT_TRUE(FailsWith(DecryptFile(attributes, file.EncryptedContent.substr(1)), "file is incomplete or damaged"));
  attributes.Nonce = base64::Encode(std::string(16, 'x'));
  EXPECT_TRUE(FailsWith(DecryptFile(attributes, file.EncryptedContent), "Invalid iv in the message: 16"));
}

TEST(File, TooLargeToDescribe) {
  // Claims its size in one read, so that the test need not hold it.
  struct Huge : io::Reader {
    // 4294967295 - 15 is 4294967280; with the 16 bytes that encryption adds, the size becomes
    // 4294967296, one more than 32 bits can hold. The count is never 0, so the size check has to
    // end the reading.
    Result<size_t> Read(std::span<char>) override { return size_t{4294967295 - 15}; }
  } content;
  EXPECT_TRUE(FailsWith(EncryptFile("huge", content), "too large"));
}

std::vector<std::string> findings(std::string_view changes) {
  json::Value item = MUST(json::Parse(R"({"templateUuid":"XYZ","overview":{},"details":{}})"));
  const json::Value changed = MUST(json::Parse(changes));
  // Set replaces a whole top-level member, so a case that gives overview or details must state it
  // in full.
  for (const auto& [key, value] : changed.Members()) item.Set(key, value);
  itemvalidator::ItemValidator validator;
  const bool valid = validator.Validate(item);
  EXPECT_EQ(valid, validator.Errors().empty());
  return validator.Errors();
}

TEST(ItemValidator, Findings) {
  const auto fields = [](std::string_view list) { return R"({"details":)" + section(list) + "}"; };
  const std::string field = "details.sections[0].fields[0]";
  const std::string badNonce = "Document nonce must be 12 bytes base64url encoded";
  // Lists are compared whole, so the order of findings is fixed too. A trashed of y is reported in
  // the long case but not beside missing or mistyped members, since value checks wait until the
  // shape is right. A faveIndex of 3.000001 passes as an integer, while -0.5 fails twice, for its
  // sign and its fraction. Of three sections named a, b, a, the finding names the repeated one,
  // index 2.
  const std::pair<std::string, std::vector<std::string>> kCases[] = {
      {R"({"faveIndex":3.000001,"trashed":1,"createdAt":"1970-01-01T00:00:00Z","overview":{"icons":{"detail":1}}})",
       {}},
      {R"({"templateUuid":null})",
       {R"(Field of unexpected type "" at "item.templateUuid". Requires one of ["string"])"}},
      {R"({"trashed":"y","overview":{"tags":["a",1],"URLs":[{}]}})",
       {R"(Required field "item.overview.URLs[0].u" not found)",
        R"(Field of unexpected type "number" at "item.overview.tags[1]". Requires one of ["string"])"}},
      {R"({"uuid":"","createdAt":"1969-12-31T23:59:59.5Z","updatedAt":"9999-01-01T00:00:00Z","templateUuid":"1","faveIndex":-0.5,
           "itemVersion":-1,"vaultVersion":0.5,"trashed":"y","encryptedBy":"x"})",
       {"Item UUID is not valid client generated uuid", "Item createdAt must be > 1970-01-01",
        "Item updatedAt must not be in the future",
        "Item templateUuid is not a valid system uuid nor a client generated uuid", "Item faveIndex must be positive",
        "Item faveIndex must be an integer", "Item version must be positive", "Item vault version must be an integer",
        "Item trashed must be in [Y,N,D]", "Item encryptedBy is not valid"}},
      {R"({"details":{"sections":[{"name":"a"},{"name":"b"},{"name":"a"}]}})",
       {"details.sections[2] has non-unique name"}},
      {fields(R"({"k":"x","n":"","a":{"guarded":"no"}},{"k":"file","n":""})"),
       {field + " has unsupported field type: x", "details.sections[0].fields[1] has non-unique name"}},
      {fields(R"({"k":"date","n":"","a":{"generate":"on","inputTraits":{"keyboard":"URL","autocorrection":""}}})"),
       {field + ".a.generate has unsupported value", field + ".a.inputTraits.autocorrection has unsupported value"}},
      {fields(R"({"k":"file","n":"","v":"x"})"),
       {field + R"(.v has invalid type: "string". Requires one of [object] value)",
        "Item field of type file requires documentAttributes", "Document attributes requires nonce field", badNonce}},
      {fields(R"({"k":"file","n":"","v":{"nonce":"short","signingKey":{"alg":1,"ext":"true"},
                  "encryptionKey":{"alg":"A256GCM","kty":"oct","ext":1,"key_ops":["sign",1]}}})"),
       {badNonce, "Unsupported key algorithm:", "Key key_ops must be an array", "Key ext must be true",
        "Key kty must be 'oct'", "Unsupported key op:sign", "Unsupported key op:"}},
      {R"({"templateUuid":"005","overview":{"pbe":12.5}})",
       {"Password item requires ps value", "Password item has pbe value but pgrng is false or absent"}},
      {R"({"templateUuid":"005","overview":{"ps":101,"pgrng":true}})",
       {"Password item ps value must be between 0 and 100", "Password item has pgrng true, but no pbe"}},
      {R"({"templateUuid":"006"})", {"Document item requires documentAttributes"}},
  };
  for (const auto& [changes, wanted] : kCases) EXPECT_EQ(findings(changes), wanted) << changes;
}

TEST(ItemValidator, Report) {
  itemvalidator::ItemValidator validator;
  // A validator that hasn't run yet also says Ok, so the text means something only after Validate.
  EXPECT_EQ(validator.String(), "[ItemValidator] is Ok");
  EXPECT_FALSE(validator.Validate(json::Object{{"overview", json::Object()}}));
  EXPECT_EQ(
      validator.String(),
      "[ItemValidator] has found 2 errors, 0 warnings: \nErrors:{1. Required field \"item.templateUuid\" not found}, "
      "{2. Required field \"item.details\" not found}");
}

}  // namespace
}  // namespace qx::local
