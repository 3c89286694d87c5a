/*
 * Checks how flag values, names, email addresses and piped input are parsed. Many of the tests are
 * tables that pair an input text with one expected string, either the rendered value or the error
 * message, so good and bad inputs sit side by side. Flag tables go through expectSets, which feeds
 * their rows in order to a single value object. The input reader's table joins the elements seen
 * and the final error into one string, which shows how much was delivered before the failure.
 */
#include "base/os/file.h"
#include "support/testing.h"
#include "terminal/flag/duration.h"
#include "terminal/flag/file_mode.h"
#include "terminal/flag/generation.h"
#include "terminal/flag/text.h"
#include "terminal/flag/vault.h"
#include "terminal/input/input_reader.h"
#include "terminal/usage/usage.h"
#include "terminal/validator/validator.h"

namespace qx {
namespace {

using Cases = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// Each text gives that value or that error, whatever was set before.
template <class Value>
void expectSets(Value value, Cases cases, std::function<std::string(const Value&)> show = &Value::String) {
  // Rows share one value object, so their order matters: in the password table "20,LETTERS" sets
  // length 20, and the next row, "digits", must come back with length 32.
  for (const auto& [text, expected] : cases) {
    const Status status = value.Set(text);
    // The comparison is for equality, so an error row must hold the whole message.
    EXPECT_EQ(status.ok() ? show(value) : status.error().Message(), expected) << text;
  }
}

TEST(Flag, Texts) {
  expectSets(flag::NonEmptyString(), {{" a ", " a "}, {"", "it's empty."}, {"\t", "it only contains whitespace."}});
  // Matching ignores case, but the result takes the spelling of the choice list: "human" gives
  // "Human".
  expectSets(flag::StringChoice("", {"Human", "json"}),
             {{"JSON", "json"}, {"human", "Human"}, {"x", "Value must be one of 'Human,json'"}});
  EXPECT_EQ(flag::StringChoice("JSON", {"human", "json"}).Value(), "json");
  // A default outside the choices is no error; the first choice takes its place.
  EXPECT_EQ(flag::StringChoice("csv", {"human", "json"}).Value(), "human");
  // Items are trimmed, and empty ones and exact duplicates dropped. Case counts, so "A" stays
  // beside "a". Empty text gives no tags, while separators without a name are refused.
  expectSets(
      flag::Tags(),
      {{"a, b,a,,A", "a,b,A"}, {"", ""}, {" , ", "Tags cannot consist of only whitespace or multiple empty items"}});
  expectSets(flag::VaultPermissions(), {{"View_Items, read_items", "view_items,read_items"},
                                        {"print_items", "print_items"},
                                        {"", "invalid permission "}});
  expectSets(flag::FarwendMode(), {{"on", "on"}, {"off", "off"}, {"ON", "Value must be either 'on' or 'off'"}});
}

TEST(Flag, DurationsAndModes) {
  // One week and two days are 9 days, or 216 hours. Fractions are allowed too: 1.5 days are 36
  // hours.
  expectSets<flag::Duration>(flag::Duration(),
                             {{"1w2d", "216h0m0s"}, {"1.5d30m", "36h30m0s"}, {"-1w", "-168h0m0s"}, {"0", "0s"}},
                             [](const flag::Duration& value) { return time::FormatDuration(value.Value()); });
  // "7" fails for want of a unit, although a bare "0" is accepted.
  for (const char* text : {"", "7", "d", ".w", "1.2.3d", "99999999999w"})
    EXPECT_FALSE(flag::Duration().Set(text).ok()) << text;

  // Digits are octal and just the lower nine bits are kept, so 04755 loses its leading 4.
  expectSets(flag::FileMode(), {{"644", "0644"},
                                {"04755", "0755"},
                                {"64", "invalid file mode: 64, filemodes must contain at least three digits"}});
  // Octal 40000000000 is 4 * 8^10 = 2^32, one more than 32 bits can hold.
  for (const char* text : {"0o600", "0999", "+600", "40000000000"})
    EXPECT_FALSE(flag::ParseFileMode(text).ok()) << text;
}

TEST(Flag, GenerationChoices) {
  // Words and a length may be combined in either case, but a space after the comma is refused,
  // unlike in tags. A part left out falls back: "digits" has length 32, and "8" has the same
  // Require as "recipe".
  expectSets<flag::PasswordGenerationChoices>(
      {},
      {{"recipe", "32 15"},
       {"20,LETTERS", "20 3"},
       {"digits", "32 4"},
       {"8", "8 15"},
       {"20,30", "Length can only be set to one value"},
       {"0", "Length must be between 1 and 64"},
       {"letters, digits", "Value must be one of `letters,digits,symbols` or be a valid integer"}},
      [](const auto& value) { return fmt::format("{} {}", value.Recipe.Length, value.Recipe.Require); });
  // A length of 0 means that the text named a type without a length.
  expectSets<flag::SSHGenerationChoices>(
      {},
      {{"RSA-3072", "rsa 3072"},
       {"rsa", "rsa 0"},
       {"Ed25519", "ed25519 0"},
       {"rsa1024", "invalid SSH key type, must be Ed25519 or RSA, with key length 2048, 3072 or 4096 for RSA"}},
      [](const auto& value) {
        return fmt::format("{} {}", value.KeyType == sshgen::SSHKeyType::kRSA ? "rsa" : "ed25519", value.KeyLength);
      });
}

TEST(Validator, Names) {
  EXPECT_TRUE(FailsWith(validator::EnvironmentNameValidator("a "), "has leading or trailing spaces."));
  // U+2003 is a space outside ASCII, so a check for the plain space character alone would let this
  // name through.
  EXPECT_TRUE(FailsWith(validator::EnvironmentSecretNameValidator("1\u2003"), "can't contain spaces."));
  for (const char* name : {"1a", "a-b", "é"})
    EXPECT_TRUE(FailsWith(validator::EnvironmentSecretNameValidator(name), "must start"));
  EXPECT_OK(validator::EnvironmentSecretNameValidator("_a1"));

  EXPECT_OK(validator::RequireQuery("<item>", " a "));
  const Error blank = validator::RequireQuery("<item>", "  ").error();
  EXPECT_EQ(blank.Message(), "Nothing to do. <item> is blank.");
  EXPECT_TRUE(blank.Is(validator::ErrBlank) && usage::IsUsageError(blank));
  // Formatting an error into a new one carries over its text but not its usage mark.
  EXPECT_FALSE(usage::IsUsageError(Fail("wrapped: {}", blank)));
}

TEST(Validator, EmailAddresses) {
  // "%40" is the escaped form of "@", so the second text counts as an address; "%zz" in the next
  // list is no valid escape.
  for (const char* text : {"a+b@example.com", "a%40example.com", "Al Bo <a@b>", "\"a@b\"@c.d", "é@日本.jp"}) {
    EXPECT_OK(validator::InspectEmail(text)) << text;
  }
  for (const char* text : {"a", "a@", "@b", "a@b@c", "a..b@c", "a@b,c@d", "a%zz@b", "<a@b", "a@b\n"}) {
    EXPECT_TRUE(FailsWith(validator::InspectEmail(text), "isn't an email address.")) << text;
  }
  EXPECT_EQ(validator::Error("<user>", "a", validator::ErrNotEmail).Message(),
            "Nothing to do. \"a\" isn't an email address.");
}

TEST(InputReader, ReadsArraysStreamsAndLines) {
  const Cases cases = {
      {"", ""},
      {"[ ]", ""},
      {R"([{"a":"]"}, 2 ])", R"(<{"a":"]"}><2>)"},
      {R"([1,"bad",3])", R"(<1><"bad">unable to process element 2: refused)"},
      {"{}\n{\n} \"bad\"", "<{}><{\n}><\"bad\">unable to process line 3: refused"},
      {"{} ]", "<{}>"},
      {"a\r\n\n  bad ", "<a><bad>unable to process line 3: refused"},
      {" [1]", "<[1]>"},
      {"[{}", "<{}>the JSON array ends before its closing bracket: unexpected EOF"},
      {"[{},", "<{}>the JSON array ends before its closing bracket: unexpected EOF"},
      {"[{} {}]", "<{}>expected a comma after element 1 of the JSON array"},
      // A fault is told at its place in the input.
      {R"({"id":"Production"} xyz)", R"(<{"id":"Production"}>invalid JSON at byte 20: invalid character looking for )"
                                     R"(beginning of value)"},
      {"[1, xyz]", "<1>invalid JSON at byte 4: invalid character looking for beginning of value"},
  };
  for (const auto& [piped, expected] : cases) {
    io::StringReader source{std::string(piped)};
    std::string seen;
    const Status status = input::InputReader(source).ForEach([&](const input::Element& element) -> Status {
      seen += "<" + element.Text + ">";
      // Refusing an element ends the loop, and the reader puts the element or line number before
      // the message.
      return element.Text.find("bad") == std::string::npos ? Status() : Fail("refused");
    });
    EXPECT_EQ(seen + (status.ok() ? "" : status.error().Message()), expected) << piped;
  }

  // Past the first buffer of the input too.
  const std::string large = fmt::format(R"({{"a":"{}"}})", std::string(100'000, 'x'));
  io::StringReader source{large + "\n{} xyz"};
  const Status status = input::InputReader(source).ForEach([](const input::Element&) { return Status(); });
  // After the large object come a newline, two braces and a space, so the x stands 4 bytes past
  // its end.
  EXPECT_TRUE(FailsWith(status, fmt::format("invalid JSON at byte {}:", large.size() + 4)));
}

TEST(InputReader, GivesAnElementBeforeTheNextArrivesAndReportsWhatBreaks) {
  os::Pipe pipe = MUST(os::MakePipe());
  input::InputReader reader(pipe.ReadEnd);
  // The write end stays open, so Next has to return a complete object without waiting for the end
  // of input.
  ASSERT_OK(pipe.WriteEnd.Write(R"({"id":1})"));
  EXPECT_EQ(MUST(reader.Next())->Text, R"({"id":1})");
  // Set after the first read, so that it limits just the second. With nothing more to read, that
  // call would otherwise wait forever.
  pipe.ReadEnd.SetContext(task::Context().WithTimeout(1ms));
  EXPECT_TRUE(FailsWith(reader.Next(), "deadline"));
}

}  // namespace
}  // namespace qx
