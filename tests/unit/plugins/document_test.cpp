/*
 * Runs the JSON, YAML, TOML, INI and XML parsers through one function pointer type and reads the
 * resulting Node trees back by slash-separated path. Malformed or oversized input must be refused
 * with an error that does not echo it. The YAML writer is checked against literal output, then by
 * letting Python's yaml module read what it wrote.
 */
#include "plugins/sdk/document/document.h"

#include "base/json/record.h"
#include "base/text/strings.h"
#include "support/testing.h"

namespace qx::document {
namespace {

using Parser = Result<Node> (*)(std::string_view);

// JSON lookups ignore case, so "a/key" finds "A", while YAML keeps it and "A: x" has no "a".
// Missing and null values read as empty text, not as errors. INI keys ahead of any section land in
// DEFAULT, and a reopened section adds to the earlier one.
TEST(Document, ReadsTexts) {
  const struct {
    Parser Parse;
    const char* Source;
    const char* Path;
    const char* Wanted;
  } cases[] = {
      {ParseJSON, R"({"A":{"key":"x","KEY":"y"}})", "a/key", "x"},
      {ParseJSON, R"({"a":null})", "a/b", ""},
      {ParseYAML, "a: 007", "a", "007"},
      {ParseYAML, "a: null", "a", ""},
      {ParseYAML, "a: 'null'", "a", "null"},
      {ParseYAML, "A: x", "a", ""},
      {ParseYAML, "", "a", ""},
      {ParseYAML, "base: &b {k: x, own: theirs}\na: {own: mine, <<: [*b]}", "a/k", "x"},
      {ParseYAML, "base: &b {k: x, own: theirs}\na: {own: mine, <<: *b}", "a/own", "mine"},
      {ParseTOML, "at = 2020-01-02T03:04:05Z\n[Profile.a]\ntoken = 'x'", "profile/a/token", "x"},
      {ParseINI, "\xEF\xBB\xBFk = a#b ;c\r\n", "DEFAULT/k", "a#b ;c"},
      {ParseINI, "[s]\nk=1\n[t]\n; note\n[s]\n  k: \"a=b\"", "s/k", "a=b"},
      {ParseINI, "[s]\nk = 'a' and 'b'", "s/k", "'a' and 'b'"},
      {[](std::string_view text) { return ParseINI(text, {.LowerKeys = true, .NestedValues = true}); },
       "[s]\nRegion = outer\ns3 =\n  region = inner", "s/region", "outer"},
      {ParseXML, "<a id='1'><b>x &amp; y</b></a>", "a/b", "x & y"},
      {ParseXML, "<a id='1'>x</a>", "a/id", "1"},
  };
  for (const auto& [parse, source, path, wanted] : cases)
    EXPECT_EQ(MUST(MUST(parse(source)).Text(path)), wanted) << source;
}

// The error names the path only as far as the node of the wrong type: "a/list/x" stops at
// "a/list", because a list has no keys.
TEST(Document, RefusesValuesOfTheWrongType) {
  const Node root = MUST(ParseJSON(R"({"a":{"n":1,"list":[]}})"));
  EXPECT_TRUE(FailsWith(root.Text("a/n"), R"(expected a text at "a/n")"));
  EXPECT_TRUE(FailsWith(root.Text("a/list/x"), R"(expected a mapping at "a/list")"));
  EXPECT_TRUE(FailsWith(root.Elements("a"), "expected a list"));
}

TEST(Document, RefusesBadInputWithoutShowingIt) {
  // Each level refers three times to the one before, so a short text would expand to 3^29, about 7
  // * 10^13, copies of the first list.
  std::string bomb = "a0: &a0 [hunter2]\n";
  for (int i = 1; i < 30; ++i) bomb += fmt::format("a{0}: &a{0} [*a{1}, *a{1}, *a{1}]\n", i, i - 1);
  const std::pair<Parser, std::string> cases[] = {
      {ParseJSON, R"({"a": hunter2})"},
      {ParseYAML, "a: [hunter2"},
      {ParseYAML, "a: *hunter2"},
      {ParseYAML, "a: &cycle [hunter2, *cycle]"},
      {ParseYAML, bomb},
      {ParseYAML, text::Repeat("[", 5000)},
      {ParseTOML, "a = hunter2"},
      {ParseTOML, "[[hunter2"},
      {ParseTOML, text::Repeat("a.", 2000) + "a = 1"},
      {ParseTOML, text::Repeat("a.", 300'000) + "a = 1"},
      {ParseINI, "hunter2"},
      {ParseINI, "[hunter2"},
      {ParseXML, "<a>hunter2</b>"},
      {ParseXML, text::Repeat("<a>", 5000) + text::Repeat("</a>", 5000)},
  };
  for (const auto& [parse, source] : cases) {
    const auto parsed = parse(source);
    // Only a prefix is printed, as one source is over 600,000 characters long.
    EXPECT_FALSE(parsed.ok()) << source.substr(0, 40);
    EXPECT_THAT(ErrorText(parsed), Not(HasSubstr("hunter2")));
  }
}

TEST(WriteYAML, KeepsTheTypesOfAUsersFile) {
  Node root = MUST(ParseYAML("z: [{b: 1, a: '1'}, [x, y], []]\nm: {on: true, none: ~}"));
  // Sorting reaches maps inside lists, so b, a becomes a, b, while list elements keep their order.
  root.SortKeys();
  EXPECT_EQ(WriteYAML(root), "m:\n  none: null\n  \"on\": true\nz:\n- a: \"1\"\n  b: 1\n- - x\n  - y\n- []\n");
}

// Written without quotes, No, 1:30 and 2020-01-02 would come back from this reader as a boolean,
// the number 90 and a date.
TEST(WriteYAML, AnotherReaderGetsEveryTextBack) {
  const std::vector<std::string> texts = {
      "",           "plain",         "007",  "2",   "true", "No",    "null",   "~",      "1e3",  "0x1F", "1:30",
      "2020-01-02", "a: b",          "a #b", "- a", "*a",   "it's",  "'a'",    " a",     "a ",   "a:",   "\"\\",
      "<<",         "https://h:1/p", "a\nb", "a\n", "\na",  "a\n\n", "a\r\nb", "a\n  b", "a\tb", "\x01", "é\u2028",
      "x\nevil: 1", "---",           "{a}",
  };
  Node root(Node::Kind::kList);
  for (const std::string& text : texts) root.Append(Node(Node::Kind::kMap)).Set("k", Node(Node::Kind::kText, text));

  const std::string read = Shell(
      R"(/usr/bin/python3 -c 'import json, sys, yaml; json.dump([e["k"] for e in yaml.safe_load(sys.stdin.buffer)], sys.stdout)')",
      WriteYAML(root));
  EXPECT_EQ(MUST(json::Decode<std::vector<std::string>>(read)), texts);
}

}  // namespace
}  // namespace qx::document
