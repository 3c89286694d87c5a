/*
 * Tests the JSON reader and writer on typed records, on untyped values and on raw text. Each
 * record type lists its members in Describe, and most cases decode a text, encode the result and
 * compare that with the expected spelling. The lower-level ways in, such as Reader, Stream,
 * CountElements and DecodeList, are driven directly, and several tests hold one way against
 * another so that they agree on what is valid. Some expectations come from outside the library: jq
 * for indentation and module_json for repeated names.
 */
#include <malloc.h>

#include <array>

#include "base/json/record.h"
#include "fuzz/module_json.h"
#include "support/testing.h"

namespace qx::json {
namespace {

struct Inner {
  uint8_t Small = 0;

  // One list of fields serves both reading and writing, as self and field are templates. The order
  // of the calls is the order in which members are written.
  static void Describe(auto& self, auto& field) { field("small", self.Small); }
};

struct Record {
  std::string Name;
  int64_t Size = 0;
  std::vector<Inner> List;
  // The outer optional tells whether the member was there, the inner one whether it was null: an
  // absent member is left out when written, and a null one comes back as null.
  std::optional<std::optional<std::string>> Maybe;
  std::map<std::string, double> Weights;
  std::string Blob;
  Raw Extra;

  static void Describe(auto& self, auto& field) {
    field("name", self.Name);
    // With kOmitEmpty a size of 0 is not written, whereas kNullIfEmpty below keeps the member and
    // writes an empty list as null.
    field("size", self.Size, kOmitEmpty);
    field("list", self.List, kNullIfEmpty);
    field("maybe", self.Maybe, kOmitEmpty);
    field("weights", self.Weights, kOmitEmpty);
    field("blob", self.Blob, kOmitEmpty | kBase64);
    field("extra", self.Extra, kOmitEmpty);
  }
};

struct Nested {
  Record One;
  std::optional<Record> Maybe;

  static void Describe(auto& self, auto& field) {
    field("one", self.One);
    field("maybe", self.Maybe, kOmitEmpty);
  }
};

TEST(JSON, RecordsSurviveReadingAndWriting) {
  // Each pair is a text and what it becomes once read and written again. 9007199254740993 is 2^53
  // + 1, which a double would round, so integers must not pass through one. Names match in any
  // letter case, hence "NAME" gives the last value, "c". A null element still adds a default
  // Inner. Weights come out sorted and 42.0 as 42, but Extra keeps its 1.0 and its member order
  // and loses only blanks.
  const std::pair<const char*, const char*> cases[] = {
      {"null", R"({"name":"","list":null})"},
      {R"({"maybe":null,"name":null,"other":[{}]})", R"({"name":"","list":null,"maybe":null})"},
      {R"({"maybe":"","SIZE":9007199254740993})", R"({"name":"","size":9007199254740993,"list":null,"maybe":""})"},
      {R"({"size":-9223372036854775808})", R"({"name":"","size":-9223372036854775808,"list":null})"},
      {R"({"Name":"a","name":"b","NAME":"c","list":[null]})", R"({"name":"c","list":[{"small":0}]})"},
      {R"({"\u017fIZE":5})", R"({"name":"","size":5,"list":null})"},  // a long s folds to the shorter "size"
      {R"({"weights":{"b":42.0,"a":1e-7},"blob":"AQ==","extra":{"z": 1.0, "a":[ ]}})",
       R"({"name":"","list":null,"weights":{"a":1e-7,"b":42},"blob":"AQ==","extra":{"z":1.0,"a":[]}})"},
  };
  for (const auto& [read, written] : cases) EXPECT_EQ(Encode(MUST(Decode<Record>(read))), written);
}

// More fields than a record keeps on the stack, read in an order other than the list's.
struct Wide {
  static constexpr std::array<std::string_view, 20> kNames = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j",
                                                              "k", "l", "m", "n", "o", "p", "q", "r", "s", "t"};
  std::array<int64_t, kNames.size()> Values{};

  static void Describe(auto& self, auto& field) {
    for (size_t at = 0; at < kNames.size(); ++at) field(kNames[at], self.Values[at]);
  }
};

TEST(JSON, ReadsFieldsInAnyOrder) {
  std::string text = "{";
  // Counts down from "t":19 to "a":0, the reverse of Describe's order. Testing before the
  // decrement keeps the unsigned index from wrapping below 0. The comma after the last member then
  // becomes the closing brace.
  for (size_t at = Wide::kNames.size(); at-- > 0;) text += fmt::format(R"("{}":{},)", Wide::kNames[at], at);
  text.back() = '}';
  const Wide wide = MUST(Decode<Wide>(text));
  for (size_t at = 0; at < wide.Values.size(); ++at) EXPECT_EQ(wide.Values[at], at);
  EXPECT_EQ(Encode(MUST(Decode<Wide>(Encode(wide)))), Encode(wide));
  // "T" and "t" both mean index 19, and the later 4 replaces the 1 even with members of another
  // name between them.
  EXPECT_EQ(MUST(Decode<Wide>(R"({"T":1,"s":2,"S":3,"t":4})")).Values[19], 4);
}

TEST(JSON, MismatchesNameTheKeyAndNeverTheValue) {
  // The message gives the path to the member, "list.small", but must not repeat "hunter2": input
  // may hold secrets, and errors get shown.
  EXPECT_EQ(ErrorText(Decode<Record>(R"({"list":[{"small":"hunter2"}]})")),
            R"(cannot read JSON string as number in "list.small")");
  // In turn: one more than uint8_t holds, a fraction for an integer, a number beyond double's
  // range, and an array where a record belongs.
  for (const char* bad : {R"({"list":[{"small":256}]})", R"({"size":1.5})", R"({"weights":{"a":1e999}})", "[]"}) {
    EXPECT_TRUE(FailsWith(Decode<Record>(bad), "cannot read JSON")) << bad;
  }
}

struct Policy {
  uint32_t Limit = 0;
  std::vector<std::string> Kinds;
  Inner Within;
  std::string Note;

  static void Describe(auto& self, auto& field) {
    // Required means present, not filled: a limit of 0 and an empty kinds both pass, while null
    // counts as missing.
    field("limit", self.Limit, kRequired);
    field("kinds", self.Kinds, kRequired);
    field("within", self.Within);
    field("note", self.Note);
  }
};

// A record's required members have to be there, in any letter case and not null, in each element; the others may be
// left out.
TEST(JSON, ARecordLacksNoRequiredMember) {
  EXPECT_EQ(MUST(Decode<Policy>(R"({"LIMIT":3,"kinds":[]})")).Limit, 3);
  EXPECT_EQ(MUST(Decode<std::vector<Policy>>(R"([{"limit":0,"kinds":["a"],"within":{"small":1}}])")).size(), 1);
  for (const char* bad : {R"({"kinds":[]})", R"({"limit":3})", R"({"limit":null,"kinds":[]})",
                          R"({"url":"https://example.org/s"})", "null"}) {
    EXPECT_TRUE(FailsWith(Decode<Policy>(bad), "has no member")) << bad;
  }
  // The first element is complete and the second is empty, so what one element had must not count
  // for the next.
  EXPECT_TRUE(FailsWith(Decode<std::vector<Policy>>(R"([{"limit":1,"kinds":[]},{}])"), R"(has no member "limit")"));
}

struct Numbers {
  uint64_t Unsigned = 0;
  int32_t Signed = 0;
  uint8_t Small = 0;

  static void Describe(auto& self, auto& field) {
    field("u", self.Unsigned);
    field("i", self.Signed);
    field("small", self.Small);
  }
};

// Integers take a shorter way than other numbers; both end where their type does.
TEST(JSON, IntegersReadInFullOrNotAtAll) {
  // The largest uint64_t is 18446744073709551615. 9999999999999999999 has one digit fewer but is
  // already beyond int64_t, so it fails if read as signed on the way. The last text has blanks
  // around its tokens.
  const std::pair<const char*, const char*> fine[] = {
      {R"({"u":18446744073709551615})", R"({"u":18446744073709551615,"i":0,"small":0})"},
      {R"({"u":9999999999999999999,"i":-2147483648})", R"({"u":9999999999999999999,"i":-2147483648,"small":0})"},
      {R"( { "u" : 0 , "i":2147483647 ,"small": 255 } )", R"({"u":0,"i":2147483647,"small":255})"},
  };
  for (const auto& [read, written] : fine) EXPECT_EQ(Encode(MUST(Decode<Numbers>(read))), written) << read;
  // The first three are one past the top of their types. 1.0, 1e2 and 1E2 are whole in value, yet
  // a fraction or exponent is refused for an integer member. All are valid JSON, so the error
  // speaks of the type.
  for (const char* bad : {R"({"small":256})", R"({"i":2147483648})", R"({"u":18446744073709551616})", R"({"u":-1})",
                          R"({"u":1.0})", R"({"u":1e2})", R"({"i":1E2})"}) {
    EXPECT_TRUE(FailsWith(Decode<Numbers>(bad), "cannot read JSON number as")) << bad;
  }
  // These break the grammar itself, so the error gives a byte position instead of a type.
  for (const char* bad : {R"({"u":01})", R"({"u":00})", R"({"u":1.})", R"({"u":1x})", R"({"u":1 "i":2})"}) {
    EXPECT_TRUE(FailsWith(Decode<Numbers>(bad), "invalid JSON at byte")) << bad;
  }
}

TEST(JSON, RefusesWhatIsNotJSON) {
  // The last text opens 100,000 arrays: it has to come back as a syntax error too, where a parser
  // with one call per level and no bound could run out of stack.
  for (const std::string& bad : std::vector<std::string>{"", "{", "[1,]", "[,1]", R"({"a":1,})", R"({"a" 1})", "01",
                                                         "1.", "-", "nul", "\"a\nb\"", R"("\x")", R"("\u12")", "{} {}",
                                                         "[[] 1]", "[}", std::string(100'000, '[')}) {
    const Result<Value> value = Parse(bad);
    // The value is tested first, since only a failed result has an error to look at. The text is
    // cut to 20 bytes to keep a failure message short.
    EXPECT_TRUE(!value && value.error().As<SyntaxError>()) << bad.substr(0, 20);
    EXPECT_FALSE(Validate(bad).ok());
  }
}

// A name that escapes spell is kept only while its object is open: a long listing of such records is not held whole.
TEST(JSON, DecodedNamesGoWithTheirObject) {
  constexpr int kRecords = 100'000;
  std::string text = "[";
  // The escape spells "k", so the name reads as "key" but cannot be taken straight from the text.
  for (int i = 0; i < kRecords; ++i) text += R"({"\u006bey":1},)";
  text.back() = ']';
  Reader reader(text);
  ASSERT_TRUE(reader.BeginArray().ok());
  // Bytes in use on the heap, taken after the text is built so that only what the reader keeps is
  // measured.
  const size_t before = mallinfo2().uordblks;
  for (int i = 0; MUST(reader.NextElement()); ++i) {
    ASSERT_TRUE(reader.BeginObject().ok());
    for (std::string_view key; MUST(reader.NextKey(key));) {
      EXPECT_EQ(key, "key");
      ASSERT_TRUE(reader.ReadRaw().ok());
    }
  }
  // Three bytes kept for each of 100,000 names would be 300,000, well over the 65,536 allowed
  // here.
  EXPECT_LT(mallinfo2().uordblks, before + 64 * 1024);
}

// Every way in, typed or not, takes the last of the members that one name or member matches, however it is spelled.
// A record or map reads it over the earlier ones, so it changes what it names; other values take nothing of them.
TEST(JSON, TheLastOfRepeatedMembersHolds) {
  // Left open with a trailing comma, so that a case can add one more member and the brace. Forty
  // members come before the repeated one.
  std::string many = "{";
  for (int i = 0; i < 40; ++i) many += fmt::format(R"("k{}":{},)", i, i);
  // Null leaves a plain member as it was, so name stays "a" and size 2, but it does set Maybe,
  // which can hold null. Weights merge: "a" becomes 3 and "b" keeps its 2. A list is replaced
  // whole, and Extra takes the later text as it stands, with the repeat inside it.
  const std::pair<std::string, std::string> records[] = {
      {R"({"name":"a","name":"b"})", R"({"name":"b","list":null})"},
      {R"({"name":"a","n\u0061me":"b"})", R"({"name":"b","list":null})"},
      {R"({"NAME":"b","name":"a"})", R"({"name":"a","list":null})"},
      {R"({"list":[{"small":1,"small":2}],"List":[{"small":3}]})", R"({"name":"","list":[{"small":3}]})"},
      {R"({"weights":{"a":1,"b":2},"weights":{"a":3}})", R"({"name":"","list":null,"weights":{"a":3,"b":2}})"},
      {R"({"name":"a","size":2,"NAME":null,"size":null})", R"({"name":"a","size":2,"list":null})"},
      {R"({"maybe":"x","maybe":null})", R"({"name":"","list":null,"maybe":null})"},
      {R"({"extra":{"z":{},"z":[]},"extra":{"y":1,"y":2}})", R"({"name":"","list":null,"extra":{"y":1,"y":2}})"},
  };
  for (const auto& [text, written] : records) EXPECT_EQ(Encode(MUST(Decode<Record>(text))), written) << text;

  // A second "one" changes only what it names: the name "a" stays from the first and the size 2
  // comes from the second. The optional Maybe merges in the same way, but null empties it, and it
  // is then left out.
  const std::pair<std::string, std::string> nested[] = {
      {R"({"one":{"name":"a","size":1},"one":{"size":2}})", R"({"one":{"name":"a","size":2,"list":null}})"},
      {R"({"one":{"name":"a"},"One":{"name":null}})", R"({"one":{"name":"a","list":null}})"},
      {R"({"one":{"list":[{"small":1}]},"one":{"name":"b"}})", R"({"one":{"name":"b","list":[{"small":1}]}})"},
      {R"({"maybe":{"name":"a"},"maybe":{"size":2}})",
       R"({"one":{"name":"","list":null},"maybe":{"name":"a","size":2,"list":null}})"},
      {R"({"maybe":{"name":"a"},"maybe":null})", R"({"one":{"name":"","list":null}})"},
  };
  for (const auto& [text, written] : nested) EXPECT_EQ(Encode(MUST(Decode<Nested>(text))), written) << text;

  struct Case {
    std::string Text;
    std::string Member;  // the one looked at
    std::string Value;
  };
  // Without a type nothing merges: the second "a" replaces the first, and "x" is gone. The "y"
  // within "q" belongs to another object and is no repeat of the outer one.
  const Case values[] = {
      {R"({"a":{"x":1},"a":{"y":2}})", "a", R"({"y":2})"},
      {R"({"z":{"y":1,"q":{"y":2},"y":3}})", "z", R"({"q":{"y":2},"y":3})"},
      {many + R"("k7":"last"})", "k7", R"("last")"},
      {many + R"("k39":"last"})", "k39", R"("last")"},
  };
  for (const Case& c : values) {
    EXPECT_EQ(Encode(MUST(Parse(c.Text))[c.Member]), c.Value) << c.Text;
    EXPECT_OK(Validate(c.Text));
    io::StringReader source(c.Text);
    io::BufferedReader input(source);
    // A stream cuts values out of its input without rewriting them, so the repeats are still in
    // the text.
    EXPECT_EQ(MUST(Stream(input).Next()), c.Text);
  }
  // Both arrays are counted, 2 + 1, though a reader would keep only the second.
  EXPECT_EQ(MUST(CountElements(R"({"a":[1,2],"a":[3]})")).All, 3u);
}

// A text that both the host and a module read is refused by the module where the host would take the last of repeated
// members, and read alike where the module takes it. Past sixteen members the module finds a repeat another way.
TEST(JSON, TheModulesRefuseWhatTheHostReadsAsItsLastMember) {
  // Twenty members, "first" and "m1" to "m19", put this past the sixteen. The repeats below are of
  // the first, the second and the last of them.
  std::string wide = R"({"first":0)";
  for (int i = 1; i < 20; ++i) wide += fmt::format(R"(,"m{}":{})", i, i);
  const std::string key = R"({"crv":"P-256","kid":"k","kty":"EC","x":"AAAA","y":"BBBB")";
  const std::pair<std::string, std::string> repeated[] = {
      {R"({"notesPlain":"a","notesPlain":"b"})", "notesPlain"},
      {R"({"x":1,"x":2})", "x"},
      {R"({"a":0,"x":1,"x":2})", "x"},
      {key + R"(,"y":"CCCC"})", "y"},
      {R"({"author":"BOB","authorKey":)" + key + R"(,"x":"CCCC"}})", "x"},
      {wide + R"(,"first":1})", "first"},
      {wide + R"(,"m1":1})", "m1"},
      {wide + R"(,"m19":1})", "m19"},
  };
  for (const auto& [text, name] : repeated) {
    EXPECT_EQ(module_json::Read(text).Error, fmt::format(R"(invalid JSON: repeated member name "{}")", name)) << text;
    EXPECT_OK(Parse(text));
  }
  // Nothing repeats here: the module tells names apart by letter case, and one name may stand in
  // several objects.
  for (const std::string& text :
       std::vector<std::string>{R"({"notesPlain":"a","NotesPlain":"b"})", key + "}", wide + "}",
                                R"({"a":{"x":1},"b":{"x":2},"c":[{"x":3},{"x":4}]})"}) {
    const module_json::Reading module = module_json::Read(text);
    ASSERT_TRUE(module.Ok) << text << ": " << module.Error;
    // Both texts are parsed before they are compared, so the module may spell a value otherwise as
    // long as it means the same.
    EXPECT_EQ(MUST(Parse(module.Text)), MUST(Parse(text))) << text;
  }
}

// Skimming finds an array's values by brackets and quotes alone; what it lets through, reading each value refuses.
TEST(JSON, SkimmedValuesReadAsTheWholeArrayDoes) {
  const auto skim = [](std::string_view text) -> Result<std::vector<std::string>> {
    Reader reader(text);
    std::vector<std::string> values;
    QX_TRY(reader.BeginArray());
    while (QX_TRY(reader.NextElement())) values.emplace_back(QX_TRY(reader.SkimRaw()));
    QX_TRY(reader.Finish());
    return values;
  };
  // Brackets and commas inside strings do not count, nor does an escaped quote end one. In "x,\\"
  // the backslash is itself escaped, so the next quote does close the string. Blanks before a
  // value are dropped, and those between it and the comma stay with it.
  EXPECT_THAT(MUST(skim(R"([ {"a":[1,"],}\"{"]} , "x,\\" ,[[]],null])")),
              testing::ElementsAre(R"({"a":[1,"],}\"{"]} )", R"("x,\\" )", "[[]]", "null"));
  for (const std::string_view bad : {"[1,]", "[,1]", "[1 2]", "[{]", R"([{"a":}])", R"(["a])", "[1", R"(["\)", "[{}}]",
                                     "[[}]", "[\"\x01\"]", R"([{"a":1}{"b":2}])"}) {
    const auto values = skim(bad);
    // A bad text may fail in skimming or in a value: [{"a":}] has balanced brackets, and only
    // Validate sees the missing value. An empty list would pass all_of, so a skim that found no
    // values in a bad text fails here.
    EXPECT_FALSE(values && std::ranges::all_of(*values, [](const std::string& value) { return Validate(value).ok(); }))
        << bad;
    EXPECT_FALSE(Validate(bad).ok());
  }
}

TEST(JSON, Strings) {
  // The two escapes of a surrogate pair make one character. A lone surrogate and a byte that is
  // not UTF-8 each become U+FFFD.
  EXPECT_EQ(MUST(Parse("\"12345678\\ud83d\\ude00\\ud800x\\/\\né\xff\"")).String(), "12345678😀\uFFFDx/\né\uFFFD");
  EXPECT_EQ(Encode(Value("<&>\u2028\x01\t\"é\xff")), R"("\u003c\u0026\u003e\u2028\u0001\t\"é\ufffd")");
  // U+E0001 lies above U+FFFF and takes two escapes: less 0x10000 it is 0xD0001, whose upper bits
  // 0x340 give db40 and lower bits 1 give dc01.
  EXPECT_EQ(Encode(Value("<\x7f\U000e0001"), {.EscapeHTML = false, .EscapeUnprintable = true}),
            R"("<\u007f\udb40\udc01")");
}

// Long strings are scanned a word at a time and short ones a byte at a time: each character is written as it is alone,
// wherever it stands in a word, in every format.
TEST(JSON, StringsAreWrittenAsTheirCharactersAreAlone) {
  // The last two are characters cut short, which must not swallow the letters that follow them.
  std::vector<std::string> pieces = {"é", "\u2028", "\U0001F600", "\U000e0001", "\xe2\x80", "\xf0\x9f\x98"};
  // Built from a count and a character, as a C string would lose the zero byte.
  for (int byte = 0; byte < 256; ++byte) pieces.emplace_back(1, static_cast<char>(byte));
  for (const Format format : {Format{}, Format{.EscapeHTML = false}, Format{.EscapeUnprintable = true}}) {
    for (const std::string& piece : pieces) {
      const std::string alone = Encode(piece, format);
      // These lengths put the piece at the start, inside, at the end of and just after an
      // eight-byte word.
      for (const size_t before : {0, 1, 5, 7, 8, 9, 15, 16, 17}) {
        for (const size_t after : {0, 1, 7, 8, 9}) {
          const std::string text = std::string(before, 'a') + piece + std::string(after, 'z');
          // The quotes around the lone encoding are dropped, and the letters on either side need
          // no escape.
          const std::string expected =
              '"' + std::string(before, 'a') + alone.substr(1, alone.size() - 2) + std::string(after, 'z') + '"';
          // An assertion that stops at once, as one fault could otherwise be reported for
          // thousands of the 35,370 combinations.
          ASSERT_EQ(Encode(text, format), expected) << testing::PrintToString(piece) << " after " << before << " bytes";
        }
      }
    }
  }
}

TEST(JSON, IndentsAsJqDoes) {
  const std::string text = R"({"a":[1,{"b":[]},{}],"c":{"d":null}})";
  // jq ends its output with a newline, which Encode does not write.
  EXPECT_EQ(Encode(Raw{text}, {.Indent = "  "}) + "\n", Shell("jq .", text));
}

// Gives one byte a read, and fails where a real pipe would wait.
struct Trickle : io::Reader {
  Result<size_t> Read(std::span<char> buffer) override {
    if (Left.empty()) return Fail("read too far");
    // One byte whatever the room offered, so the buffer must not be empty.
    buffer[0] = Left[0];
    Left.remove_prefix(1);
    return 1;
  }
  std::string_view Left;
};

TEST(JSON, StreamGivesEachValueAsSoonAsItIsComplete) {
  Trickle source;
  // The values touch one another, and the last ends with the input: reading a byte beyond its
  // bracket fails. A number has no closing mark, so 12 is complete only when the quote after it is
  // seen.
  source.Left = R"( {"a":"}\\"}12 "\""[[]])";
  io::BufferedReader input(source);
  Stream stream(input);
  for (const char* value : {R"({"a":"}\\"})", "12", R"("\"")", "[[]]"}) EXPECT_EQ(MUST(stream.Next()), value);

  // The limit is on the value, not on the input: "[1,2]" is 5 bytes and fits in 5 with a blank
  // after it, but not in 4. The unfinished text is refused as well.
  for (const auto& [text, most, fits] : {std::tuple{"[1,2] ", 5, true}, {"[1,2]", 4, false}, {"[1,2", 3, false}}) {
    io::StringReader bounded(text);
    io::BufferedReader boundedInput(bounded);
    EXPECT_EQ(Stream(boundedInput).Next(most).ok(), fits) << text;
  }

  io::StringReader cut(R"({"a":[1)");
  io::BufferedReader cutInput(cut);
  EXPECT_TRUE(FailsWith(Stream(cutInput).Next(), "unexpected end"));
}

TEST(JSON, ListsAreCountedBeforeTheyAreReadAndCheckedAsTheyAre) {
  // The outer array holds an object, an array and a string, which makes 3. The two objects in
  // "list" and the 3 in its own array bring the total to 6, and the bracket in the string is not
  // counted.
  const ElementCount count = MUST(CountElements(R"([{"list": [{}, {}]}, [3], "]"])"));
  EXPECT_EQ(count.Outer, 3);
  EXPECT_EQ(count.All, 6);
  // Outer is about a top-level array, so an object gives 0 whatever its members hold.
  EXPECT_EQ(MUST(CountElements(R"({"a": [1, 2]})")).Outer, 0);
  EXPECT_TRUE(FailsWith(CountElements("[1,]"), "invalid JSON at byte 3"));

  const auto checked = [](const Record& record) -> Status {
    if (record.Name.empty()) return Fail("a record without a name");
    return {};
  };
  const std::vector<Record> records = MUST(DecodeList<Record>(R"([{"name": "a"}, {"name": "b"}])", 2, checked));
  EXPECT_EQ(records.size(), 2);
  // Space is made once for exactly the counted elements, with none spare.
  EXPECT_EQ(records.capacity(), 2);
  EXPECT_THAT(MUST(DecodeList<Record>("null", 0, checked)), IsEmpty());
  // Nested elements use up the limit too: one record and the two in its list make 3.
  EXPECT_TRUE(FailsWith(DecodeList<Record>(R"([{"name": "a", "list": [{}, {}]}])", 2, checked), "more than 2 array"));
  // The check runs as each record is read: the nameless second one is reported before the 7, which
  // is no record at all, is reached.
  EXPECT_TRUE(FailsWith(DecodeList<Record>(R"([{"name": "a"}, {}, 7])", 3, checked), "a record without a name"));
  EXPECT_TRUE(FailsWith(DecodeList<Record>(R"({"name": "a"})", 3, checked), "cannot read JSON object as array"));
}

}  // namespace
}  // namespace qx::json
