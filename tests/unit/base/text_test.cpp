/*
 * Exercises the base library for errors, text, encodings, time and URLs, mostly by comparing
 * results with literal expected values. MUST unwraps a result that has to succeed, while malformed
 * input is checked through ok(), FailsWith or the error's message. The small functions open and
 * read pass one failure up through two levels, and outcome turns a decoder's result into a string
 * so that tables can hold both successes and refusals. Shell quoting and the encoders are checked
 * against real command line tools, so those tests need a shell with basenc.
 */
#include "base/encoding/encoding.h"
#include "base/os/error.h"
#include "base/text/pattern.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/time/time.h"
#include "base/url/url.h"
#include "support/testing.h"

namespace qx {
namespace {

using namespace std::string_view_literals;

constexpr Sentinel ErrLocked{"locked"};
// Same text as ErrLocked on purpose: a match by text instead of identity would make the
// Is(ErrSameText) check fail.
constexpr Sentinel ErrSameText{"locked"};

Result<std::unique_ptr<int>> open(bool locked) {
  if (locked) return ErrLocked;
  return std::make_unique<int>(7);
}

// On failure QX_TRY returns from read with the context put in front, giving `opening "a": locked`.
// On success the unique_ptr is a temporary that lives until the int has been copied out.
Result<int> read(bool locked) { return *QX_TRY(open(locked), "opening {}", Quote("a")); }

TEST(Error, ChainKeepsIdentityAndTypeUnlessCut) {
  EXPECT_EQ(MUST(read(false)), 7);
  const Error wrapped = Fail("outer: {}", read(true).error());
  EXPECT_EQ(wrapped.Message(), R"(outer: opening "a": locked)");
  EXPECT_TRUE(wrapped.Is(ErrLocked));
  EXPECT_FALSE(wrapped.Is(ErrSameText));
  // Formatting the message instead of the error keeps the words but cuts the chain, so identity is
  // lost.
  EXPECT_FALSE(Fail("outer: {}", wrapped.Message()).Is(ErrLocked));

  const Error typed = WithContext(os::SystemError("open", "/x", ENOENT), "loading");
  EXPECT_EQ(typed.Message(), "loading: open /x: no such file or directory");
  EXPECT_TRUE(os::IsNotExist(typed));
  // IsNotExist still recognises ENOENT beneath the added context, whereas Outermost yields null
  // for the same error.
  EXPECT_EQ(typed.Outermost<os::SystemError>(), nullptr);
  EXPECT_EQ(os::ErrnoText(EPERM), "operation not permitted");
}

TEST(Text, QuoteEscapesWhatATerminalWouldActOn) {
  EXPECT_EQ(Quote("a\"\\\n\x1b\x7f\0é\xff\u00a0\U000e0001"sv), R"("a\"\\\n\x1b\x7f\x00é\xff\u00a0\U000e0001")");
}

TEST(Text, BackQuoteOnlyWhatItCanHold) {
  // Backquotes have no escapes, so a backquote, newline, control character, invalid byte or
  // invisible code point makes BackQuote fall back to double quotes. A tab, a double quote and a
  // backslash can stay.
  const std::pair<std::string_view, std::string_view> kCases[] = {
      {"", "``"},
      {"a b\t\"é\\", "`a b\t\"é\\`"},
      {"a`b", R"("a`b")"},
      {"\x1b[2J", R"("\x1b[2J")"},
      {"a\nb", R"("a\nb")"},
      {"\xff", R"("\xff")"},
      {"\u009b\u200b", R"("\u009b\u200b")"},
  };
  for (const auto& [text, quoted] : kCases) EXPECT_EQ(BackQuote(text), quoted) << Quote(text);
}

TEST(Text, QuoteStartCutsNoCharacter) {
  // 日 takes three bytes, so after the leading "a" characters end at bytes 1, 4, 7 and so on. A
  // limit between two of those has to move back to the earlier one.
  const std::string wide = "a" + text::Repeat("日", kMaxQuotedSize);
  EXPECT_EQ(QuoteStart(wide), Quote(text::TruncateBytes(wide, kMaxQuotedSize)) + "...");
  // A text of exactly the limit is whole and gets no dots.
  EXPECT_EQ(QuoteStart(std::string(kMaxQuotedSize, 'a')), Quote(std::string(kMaxQuotedSize, 'a')));
}

TEST(Text, Unicode) {
  // U+3000, U+0085 and U+2028 count as white space, but the zero width space U+200B does not and
  // stays.
  EXPECT_EQ(text::TrimSpace("\u3000\u0085 a b\u200b\u2028\t"), "a b\u200b");
  EXPECT_THAT(text::Fields(" a\u00a0b  c"), ElementsAre("a", "b", "c"));
  // Folding goes character by character: Σ, σ and ς are equal, as are the Kelvin sign and k, but ß
  // never expands to ss.
  EXPECT_TRUE(text::EqualFold("ΣΑΣ \u212A", "σας k"));
  EXPECT_FALSE(text::EqualFold("ß", "ss"));
  EXPECT_FALSE(text::EqualFold("ı", "i"));
  // The key of a text agrees with EqualFold, invalid bytes included.
  for (const auto& [one, other] : {std::pair{"ΣΑΣ \u212A", "σας k"}, {"Login 7", "LOGIN 7"}, {"a\xff", "A\xfe"}}) {
    EXPECT_TRUE(text::EqualFold(one, other));
    EXPECT_EQ(text::FoldCase(one), text::FoldCase(other));
  }
  EXPECT_NE(text::FoldCase("ı"), text::FoldCase("i"));
  EXPECT_NE(text::FoldCase("ß"), text::FoldCase("ss"));
  EXPECT_EQ(text::ToUpper("straße é"), "STRAßE É");
  // The final 1 is written \x31 because a hex escape takes in every hex digit after it, so "\xff1"
  // would be a single escape.
  EXPECT_EQ(text::NFKD("\u212Bﬁ\xff①"), "A\u030Afi\xff\x31");
  // NFC composes both spellings of Å to U+00C5 but leaves compatibility characters such as ﬁ and ①
  // alone, unlike NFKD.
  EXPECT_EQ(text::NFC("\u212BA\u030Aﬁ\xff①"), "\u00C5\u00C5ﬁ\xff①");
  // Widths are 1 + 2 + 2 + 1 + 0, the combining accent taking no column.
  EXPECT_EQ(text::DisplayWidth("a日本e\u0301"), 6);
  EXPECT_EQ(text::TruncateBytes("a日本", 5), "a日");
  // Only the escape byte goes, so its printable remainder "[0m" stays. The newline is kept and the
  // invalid byte becomes U+FFFD.
  EXPECT_EQ(text::StripUnprintable("a\x1b[0m\n\u202e\xff"), "a[0m\n\uFFFD");
  // Carriage return, newline and tab become one space each, hence three in a row, and U+2028
  // becomes one too.
  EXPECT_EQ(text::ForeignLine("a\x1b[0m\r\n\tb\u2028c\u202e"), "a[0m   b c");
  // The dots come on top of the limit, so a shortened line may be longer than 5.
  EXPECT_EQ(text::ForeignLine("ab日本", 5), "ab日...");
  EXPECT_EQ(text::ForeignLine("ab日", 5), "ab日");
  // In order: an overlong NUL, the surrogate U+D800, a value above U+10FFFF, and a three-byte
  // character without its last byte.
  for (const char* invalid : {"\xc0\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe6\x97"}) {
    EXPECT_FALSE(text::IsValidUTF8(invalid)) << Quote(invalid);
  }
}

TEST(Text, NumbersMustBeWhole) {
  // The magnitude is one more than INT64_MAX, so negating after parsing a positive int64_t would
  // not work. Without the sign, the same digits are out of range.
  EXPECT_EQ(MUST(text::ParseInt("-9223372036854775808")), INT64_MIN);
  EXPECT_TRUE(FailsWith(text::ParseInt("9223372036854775808"), "out of range"));
  for (const char* bad : {"", " 1", "1x", "+-1", "1.0"}) EXPECT_TRUE(FailsWith(text::ParseInt(bad), "invalid syntax"));
  EXPECT_FALSE(text::ParseUint("-1").ok());
}

TEST(Text, ShellQuoteSurvivesAShell) {
  const std::string word = "a b'$(c)\n\"~*";
  EXPECT_EQ(Shell("printf %s " + text::ShellQuote(word)), word);
}

TEST(Text, PatternFindsEveryMatch) {
  const auto matches = text::Pattern(R"((\w+)=(\d+)?)").FindAll("a=1 b= c=3");
  ASSERT_THAT(matches, SizeIs(3));
  // An optional group that took no part still fills its slot with an empty string, so group
  // numbers stay valid.
  EXPECT_THAT(matches[1], ElementsAre("b=", "b", ""));
  // Empty matches lie before and after é; stepping by bytes would add a third inside the
  // character.
  EXPECT_THAT(text::Pattern("x*").FindAll("é"), SizeIs(2));
}

TEST(Encoding, AgreesWithCoreutilsAtEveryLength) {
  std::string bytes;
  // The step both appends a byte and advances size, so bytes has exactly size bytes in each round.
  // From size 7 on the value is negative, and the cast wraps it: 251 - 259 = -8 becomes 0xf8.
  for (int size = 0; size < 20; bytes += static_cast<char>(251 - 37 * size++)) {
    const std::string theirs[] = {Shell("basenc --base64", bytes), Shell("basenc --base32", bytes)};
    EXPECT_EQ(base64::Encode(bytes), text::TrimSpace(theirs[0]));
    EXPECT_EQ(base32::Encode(bytes), text::TrimSpace(theirs[1]));
    EXPECT_EQ(MUST(base64::Decode(theirs[0])), bytes);
    EXPECT_EQ(MUST(base32::Decode(theirs[1])), bytes);
    // "==" is added even when no padding is due, as with three bytes, which encode to four
    // characters.
    EXPECT_EQ(MUST(base64::RelaxedBase64URLDecodeString(base64::RawURLEncode(bytes) + "==")), bytes);
    EXPECT_EQ(MUST(hex::Decode(hex::Encode(bytes))), bytes);
  }
}

TEST(Encoding, RefusesMalformedText) {
  for (const char* bad : {"A", "AQ", "AQ=", "AQ===", "AQ==A", "AAAAAAA-", "====", "AAAA\xff\xff\xff\xff"}) {
    EXPECT_FALSE(base64::Decode(bad).ok()) << bad;
  }
  for (const char* bad : {"AQ==", "a+b/"}) EXPECT_FALSE(base64::RawURLDecode(bad).ok()) << bad;
  // Keys and signatures have one spelling: no line breaks, and no bits set past the last byte.
  for (const char* bad : {"AR", "AAF", "AQ\n", "A\nQ", "AQ\r\n", "AAAAAAAA\nAQ", "AQ\n=="}) {
    EXPECT_FALSE(base64::RawURLDecode(bad).ok()) << bad;
    EXPECT_FALSE(base64::RelaxedBase64URLDecodeString(bad).ok()) << bad;
  }
  EXPECT_EQ(MUST(base64::Decode("AQ\r\n==")), "\x01");
  // Lower case, a length that no whole number of bytes produces, and a digit outside the alphabet.
  for (const char* bad : {"my", "MZX", "M1"}) EXPECT_FALSE(base32::RawDecode(bad).ok()) << bad;
  for (const char* bad : {"a", "0g"}) EXPECT_FALSE(hex::Decode(bad).ok()) << bad;
}

// What a decoder made of a text: its bytes in hex, or "@" and the position that it refused.
std::string outcome(const Result<std::string>& decoded) {
  if (decoded) return hex::Encode(*decoded);
  const std::string message = decoded.error().Message();
  // The position is cut out after the last space, so the wording is checked first: "... input byte
  // 16" becomes "@16".
  EXPECT_TRUE(message.starts_with("illegal base64 data at input byte ")) << message;
  return "@" + message.substr(message.rfind(' ') + 1);
}

// Texts long enough that the bulk of each is decoded whole groups at a time, and their ends one character at a time:
// each length of the last group, each padding, line breaks, the other alphabet, and bits past the last byte.
TEST(Encoding, Base64DecodersKeepTheirRulesPastTheBulk) {
  // These 16 characters give 12 bytes. "DA0O" adds 0c, 0d and 0e, and its shorter starts leave
  // each possible partial group.
  const std::string bulk = "AAECAwQFBgcICQoL", bytes = "000102030405060708090a0b";
  // Padded, Raw, URL and Relaxed hold the outcomes of Decode, RawDecode, RawURLDecode and
  // RelaxedBase64URLDecodeString. A group with a single character is refused at its start, missing
  // padding at the end of the text, and leftover bits at the character that carries them. Relaxed
  // behaves as if trailing '=' were dropped first, so "DA===" passes, but "DA=\n=" stops at 18,
  // where the line break shields the first '='.
  const struct {
    std::string Text;
    std::string Padded, Raw, URL, Relaxed;
  } cases[] = {
      {bulk, bytes, bytes, bytes, bytes},
      {bulk + "D", "@16", "@16", "@16", "@16"},
      {bulk + "DA", "@18", bytes + "0c", bytes + "0c", bytes + "0c"},
      {bulk + "DA0", "@19", bytes + "0c0d", bytes + "0c0d", bytes + "0c0d"},
      {bulk + "DA0O", bytes + "0c0d0e", bytes + "0c0d0e", bytes + "0c0d0e", bytes + "0c0d0e"},
      {bulk + "DA==", bytes + "0c", "@18", "@18", bytes + "0c"},
      {bulk + "DA=", "@19", "@18", "@18", bytes + "0c"},
      {bulk + "DA===", "@20", "@18", "@18", bytes + "0c"},
      {bulk + "DA0=", bytes + "0c0d", "@19", "@19", bytes + "0c0d"},
      {bulk + "DA0==", "@20", "@19", "@19", bytes + "0c0d"},
      {bulk + "====", "@16", "@16", "@16", bytes},
      {bulk + "D===", "@16", "@16", "@16", "@16"},
      {"AAECAwQFBgcIC=oL", "@12", "@12", "@12", "@12"},
      {"AAECAwQFBgcICQ=L", "@15", "@14", "@14", "@14"},
      {"AAECAwQFBgcICQo=", "000102030405060708090a", "@15", "@15", "000102030405060708090a"},
      {bulk + "DB", "@18", bytes + "0c", "@17", "@17"},
      {bulk + "DA1", "@19", bytes + "0c0d", "@18", "@18"},
      {bulk + "\nDA==", bytes + "0c", "@19", "@16", "@16"},
      {bulk + "DA=\n=", bytes + "0c", "@18", "@18", "@18"},
      {bulk + "\n", bytes, bytes, "@16", "@16"},
      {"AAECAwQF\r\nBgcICQoL", bytes, bytes, "@8", "@8"},
      {bulk + "-_-_", "@16", "@16", bytes + "fbffbf", bytes + "fbffbf"},
      {bulk + "+/+/", bytes + "fbffbf", bytes + "fbffbf", "@16", "@16"},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(outcome(base64::Decode(each.Text)), each.Padded) << Quote(each.Text);
    EXPECT_EQ(outcome(base64::RawDecode(each.Text)), each.Raw) << Quote(each.Text);
    EXPECT_EQ(outcome(base64::RawURLDecode(each.Text)), each.URL) << Quote(each.Text);
    EXPECT_EQ(outcome(base64::RelaxedBase64URLDecodeString(each.Text)), each.Relaxed) << Quote(each.Text);
  }
}

TEST(Encoding, Base64DecodersRefuseAStrayCharacterWhereItIs) {
  // Uses letters and digits only and fills whole groups, so all four decoders accept it and any
  // refusal below comes from the changed character.
  const std::string text = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYX";
  ASSERT_EQ(hex::Encode(MUST(base64::RawURLDecode(text))), "000102030405060708090a0b0c0d0e0f1011121314151617");
  for (size_t at = 0; at < text.size(); ++at) {
    for (const char stray : {'*', '.', ' ', '\0', '\x80', '\xff'}) {
      std::string bad = text;
      bad[at] = stray;
      const std::string where = "@" + std::to_string(at);
      EXPECT_EQ(outcome(base64::Decode(bad)), where) << Quote(bad);
      EXPECT_EQ(outcome(base64::RawDecode(bad)), where) << Quote(bad);
      EXPECT_EQ(outcome(base64::RawURLDecode(bad)), where) << Quote(bad);
      EXPECT_EQ(outcome(base64::RelaxedBase64URLDecodeString(bad)), where) << Quote(bad);
    }
    std::string other = text;
    other[at] = '-';
    EXPECT_EQ(outcome(base64::RawDecode(other)), "@" + std::to_string(at));
    other[at] = '/';
    EXPECT_EQ(outcome(base64::RawURLDecode(other)), "@" + std::to_string(at));
  }
}

TEST(Time, KeepsOffsetFractionAndTheYearOne) {
  // The offset has to be stored beside the instant to be written back. The last text lies before
  // 1970 with a fraction, where rounding seconds toward zero would go wrong.
  for (const char* text : {"0001-01-01T00:00:00Z", "2024-02-29T23:59:59.000000001-09:30", "1969-12-31T00:00:00.5Z"}) {
    EXPECT_EQ(MUST(time::Time::ParseRFC3339(text)).RFC3339Nano(), text);
  }
  EXPECT_TRUE(MUST(time::Time::ParseRFC3339("0001-01-01T01:00:00+01:00")).IsZero());
  EXPECT_EQ(MUST(time::Time::ParseRFC3339("2001-09-09T03:46:40+02:00")).Unix(), 1'000'000'000);
  EXPECT_EQ(time::Time().Format("%Y %b %-d %a"), "0001 Jan 1 Mon");
  // Some two thousand years do not fit a 64-bit count of nanoseconds, about 292 years, so the
  // difference saturates.
  EXPECT_EQ(time::Time::Now() - time::Time(), time::Duration::max());
  // Month 14 of 2023 is February 2024, which has 29 days, so day 31 runs on to March 2.
  EXPECT_EQ(time::Time::FromCivil({2023, 14, 31}).RFC3339(), "2024-03-02T00:00:00Z");
  for (const char* bad : {"2023-02-29T00:00:00Z", "2023-01-01T24:00:00Z", "2023-01-01T00:00:00", "2023-01-01"}) {
    EXPECT_FALSE(time::Time::ParseRFC3339(bad).ok()) << bad;
  }
}

TEST(Time, Durations) {
  const std::pair<time::Duration, const char*> cases[] = {{0s, "0s"},       {1h + 5s, "1h0m5s"}, {1500us, "1.5ms"},
                                                          {-90s, "-1m30s"}, {1001ns, "1.001µs"}, {2160h, "2160h0m0s"}};
  for (const auto& [duration, text] : cases) {
    EXPECT_EQ(time::FormatDuration(duration), text);
    EXPECT_EQ(MUST(time::ParseDuration(text)), duration);
  }
  // Days are no unit here, which is why 2160h is written in hours above. 3000000h is about 342
  // years and overflows.
  for (const char* bad : {"", "1", "h", "1d", ".s", "3000000h"}) EXPECT_FALSE(time::ParseDuration(bad).ok()) << bad;
}

TEST(URL, ParsesAndWritesBack) {
  const url::URL full = MUST(url::Parse("HTTPS://me:p%40ss@[::1]:8443/a%2Fb/c d?x=1&x=2+3#f%20g"));
  EXPECT_EQ(full.User->Password, "p@ss");
  EXPECT_EQ(full.Hostname(), "::1");
  EXPECT_EQ(full.Port(), "8443");
  // Path is decoded, so an escaped slash looks like a separator in it; String() still writes %2F
  // back, as the round trips below show.
  EXPECT_EQ(full.Path, "/a/b/c d");
  EXPECT_THAT(full.Query().All().at("x"), ElementsAre("1", "2 3"));
  // Without "//" the leading name is part of the path, not a host.
  EXPECT_EQ(MUST(url::Parse("example.com/a")).Host, "");

  for (const char* text : {"https://me@h:1/a%2Fb?q#f", "mailto:a@b", "/p?", "file:///etc", "//h/p", ""}) {
    EXPECT_EQ(MUST(url::Parse(text)).String(), text);
  }
  for (const char* bad :
       {"://h", "https://a b", "https://h:x", "https://h/%zz", "https://a%2Fb", "1:b", "http://h\n"}) {
    EXPECT_FALSE(url::Parse(bad).ok()) << bad;
  }
}

TEST(URL, ResolvesTheExamplesOfRFC3986) {
  const url::URL base = MUST(url::Parse("http://a/b/c/d;p?q"));
  // A relative path replaces what follows the base's last slash, and surplus ".." stop at the
  // root. "?y" keeps the base path, and "#s" keeps its query as well.
  const std::pair<const char*, const char*> cases[] = {{"g", "http://a/b/c/g"},      {"//g", "http://g"},
                                                       {"?y", "http://a/b/c/d;p?y"}, {"..", "http://a/b/"},
                                                       {"../../../g", "http://a/g"}, {"#s", "http://a/b/c/d;p?q#s"},
                                                       {"./g/.", "http://a/b/c/g/"}, {"https://x/y", "https://x/y"}};
  for (const auto& [link, target] : cases) EXPECT_EQ(base.Resolve(MUST(url::Parse(link))).String(), target);
}

}  // namespace
}  // namespace qx
