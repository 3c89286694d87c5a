#include "base/text/strings.h"
#include "secrets/refsyntax/reference.h"
#include "secrets/refsyntax/resolve.h"
#include "secrets/refsyntax/tpl/template.h"
#include "support/testing.h"
#include "terminal/output/item.h"

namespace qx::refsyntax {
namespace {

using Cases = std::initializer_list<std::pair<std::string_view, std::string_view>>;

std::string show(const output::SecretReference& reference) {
  std::string text = text::Join({reference.Vault, reference.Item, reference.Section, reference.FieldOrFile}, "|");
  for (const auto& [key, value] : reference.Parameters) text += "|" + key + "|" + value;
  return text;
}

// A secret is its own reference in parentheses, but for two field names.
struct EchoReader final : SecretReader {
  Result<std::string> GetSecret(const output::SecretReference& reference) override {
    // The text for risky combines a leading dash, a colon before a space, a dollar sign and a
    // newline, to fall into several problem categories at once.
    return reference.FieldOrFile == "risky" ? "- a: $b\n" : "(" + show(reference) + ")";
  }
  Result<std::vector<std::optional<std::string>>> GetSecrets(
      std::span<const output::SecretReference> references) override {
    ++Batches;
    std::vector<std::optional<std::string>> values;
    for (const auto& reference : references) {
      // A missing secret becomes an empty optional in its own place, so the results stay aligned
      // with the references.
      values.push_back(reference.FieldOrFile == "absent" ? std::nullopt : std::optional(MUST(GetSecret(reference))));
    }
    return values;
  }

  int Batches = 0;
};

TEST(Reference, Parses) {
  // The rows fix which character may stand where: '=' is accepted in the field a=b but not in the
  // section s=, and '&' is refused, so parameters cannot be chained. An empty section, written as
  // two slashes, is accepted, while an empty item is an error.
  const Cases cases = {
      {"qx://app-prod/db/password", "app-prod|db||password"},
      {"qx://v/ssh key/s/key.pem ", "v|ssh key|s|key.pem "},
      {"qx://v/i//a=b", "v|i||a=b"},
      {"qx://v/i/one-time password?attribute=otp", "v|i||one-time password|attribute|otp"},
      {"qx://v/i/?=", "v|i||||"},
      {"QX://v/i/f", "secret reference should start with 'qx://'"},
      {"qx://v/i/f?a=b&c=d", "invalid character in secret reference: '&'"},
      {"qx://Privé/i/f", "invalid character in secret reference: 'é'"},
      {"qx://", "too few '/': secret references should have at least vault, item and field specified"},
      {"qx://a/b/c/d/e", "too many '/': secret references should match qx://<vault>/<item>[/<section>]/<field>"},
      {"qx://v//", "item can't be empty. Is there a variable that didn't come through?"},
      {"qx://v/i?/s=/f", "invalid character in secret reference: '=' in token \"s=\""},
      {"qx://v/i/f??", "query parameters have been specified incorrectly"},
      {"qx://v/i/f?a=b=c", "could not parse query parameters"},
  };
  for (const auto& [text, expected] : cases) {
    const auto reference = ParseReference(text);
    EXPECT_EQ(reference.ok() ? show(*reference) : ErrorText(reference), expected);
  }
}

TEST(Reference, IsGeneratedWithIDsWhereNamesCannotBeWritten) {
  // The title a/b contains the separator, so the ID takes its place; the space in My Vault is no
  // obstacle.
  output::Item item{{.ID = "item", .Title = "a/b", .Vault = {"vault", "My Vault"}}};
  item.Fields = {{.ID = "f1", .Label = "user name"},
                 {.ID = "f2", .Section = output::ItemSection{"s1"}, .Label = "clé"}};
  GenerateReferences(item);
  EXPECT_EQ(item.Fields[0].Reference, "qx://My Vault/item/user name");
  // ParseReference refuses the letter é, so the label clé gives way to the ID f2.
  EXPECT_EQ(item.Fields[1].Reference, "qx://My Vault/item/s1/f2");
}

TEST(Dotenv, ParsesAndEvaluates) {
  // EMPTY is set to an empty string, so its default x is not used and it adds nothing. NONE is
  // unset and gives "y " from the escaped space, then "a /home" from the quoted default, together
  // "y a /home". Defaults may nest three variables deep; a fourth, even a plain $W, is refused.
  const Cases cases = {
      {"A=1\r\n\r\n # note\n export B = 2\nC := $A$B  # note\nD=", "A=1;B=2;C=12;D=;"},
      {"exporter=1\nexport=2", "export=2;exporter=1;"},
      {R"(A=it's "a b"#c)", R"(A=it's "a b";)"},
      {R"(A=\#\$HOME\\\n\)", R"(A=#$HOME\\n\;)"},
      {"A=\"1\n\\n\\\\n\\t\\\"\\$ $HOME#\" # note", "A=1\n\n\\n\\t\"$ /home#;"},
      {R"(A='$HOME\n\'\\')", R"(A=$HOME\n'\;)"},
      {"A=a$ $$ ${} \xff", "A=a$ $$  \xff;"},
      {"A=${EMPTY:-x}${NONE:-y\\ }${NONE:-\"a $HOME\" }", "A=y a /home;"},
      {"A=${X:-${Y:-${Z:-z}}}", "A=z;"},
      {"A=${X:-${Y:-${Z:-$W}}}", "too many nested variables to parse"},
      {"KEY", "error at line 1 column 4: expected '=' but found '\ufffd'"},
      {"A=1\nKEY\n", "error at line 2 column 4: missing '='"},
      {"KEY value", "error at line 1 column 5: expected '=' but found 'v'"},
      {"=x", "error at line 1 column 2: key must be at least 1 character long"},
      {"A=\"x\"y", "error at line 1 column 6: unexpected character 'y'"},
      {"A='x", "error at line 1 column 5: missing '''"},
      {"A=${X:-a b}", "error at line 1 column 9: unexpected character ' '"},
      {"A=${X-a}", "error at line 1 column 6: expected '}' but found '-'"},
      {"A=${X:a}", "error at line 1 column 7: unexpected character ':'"},
      {"A=${X:-a", "error at line 1 column 9: missing '}'"},
  };
  for (const auto& [text, expected] : cases) {
    const Result<dotenv::Parsed> parsed = dotenv::Parse(text);
    std::string got = parsed.ok() ? "" : ErrorText(parsed);
    // After a parse error value_or supplies an empty file, so got keeps just the error text.
    for (const auto& [key, value] : parsed.value_or({}).Evaluate({{"HOME", "/home"}, {"EMPTY", ""}}))
      got += key + "=" + value + ";";
    EXPECT_EQ(got, expected) << text;
  }
}

TEST(Environment, IsLayeredAndResolvedInOneBatch) {
  const environ::Env base = environ::FromSlice({"É= x", " A = qx://v/i/a ", "FLAG", "STAGE=dev"});
  environ::Env env =
      MUST(environ::FromEnvFiles(base, {"STAGE=prod\nB=qx://$STAGE/i/b", "C=$STAGE$B\nD=' qx://v/i/d'"}));
  EchoReader client;
  const SourcedEnvironment sourced = MUST(SourceEnvironment(client, env));
  // D stays as written because its quoted value starts with a space and so is not taken for a
  // reference.
  EXPECT_THAT(sourced.Entries,
              ElementsAre("É= x", "A=(v|i||a)", "B=(prod|i||b)", "C=dev", "D= qx://v/i/d", "FLAG=", "STAGE=prod"));
  EXPECT_THAT(sourced.Secrets, ElementsAre("(v|i||a)", "(prod|i||b)"));

  // Neither nothing to resolve nor a malformed reference reaches the client.
  EXPECT_THAT(MUST(SourceEnvironment(client, env)).Secrets, IsEmpty());
  env.Set("Z", "qx://v");
  EXPECT_TRUE(FailsWith(SourceEnvironment(client, env), "invalid secret reference 'qx://v': too few"));
  // Checked after the two later calls, so it proves that both ended before GetSecrets.
  EXPECT_EQ(client.Batches, 1);
  EXPECT_TRUE(FailsWith(environ::FromEnvFiles(base, {"A"}), "parsing Dotenv file: error at line 1"));
}

TEST(Template, Renders) {
  const Cases cases = {
      {"a: {{ qx://v/i/f }}\nb: qx://v/i/g\n", "a: (v|i||f)\nb: (v|i||g)\n"},
      {"(qx://$ENV/i/f) xqx://v/i/f $ENV \xff }} {", "((prod|i||f)) xqx://v/i/f $ENV \xff }} {"},
      {"qx://v/i/two words,qx://v/i/${ENV}\nqx://v/i/${ENV}", "(v|i||two words),(v|i||prod)\n(v|i||prod)"},
      {R"({{qx://${X:-${Y:-a$ENV}}/${X:-"b c"}/f}})", "(aprod|b c||f)"},
      {R"({{ "{{ \"\\" }} qx://)", R"({{ "\ qx://)"},
      {"", "the provided input could not be parsed"},
      {"\né{{ word }}",
       "parsing error at 2:5: only secret references or quoted strings can be enclosed in unescaped {{ }}s"},
      {"{{ qx://v/i/f", "parsing error at 1:13: no corresponding }} found for {{"},
      {"{{ qx://v/i/f! }}", "parsing error at 1:14: invalid character in secret path: !"},
      {"qx://$/", "parsing error at 1:7: invalid character in variable name: /"},
      {"qx://${A:b}", "parsing error at 1:9: invalid character in template variable: :"},
      {"qx://${A:-b c}", "parsing error at 1:12: invalid character in template variable default value:  "},
      {"qx://${A:-\"b\"c}", "parsing error at 1:14: Expected '}' but 'c' was found."},
      {"qx://${A\n}", "parsing error at 1:9: no matching '}' found for '{' "},
      {"qx://${A:\n}", "parsing error at 1:10: no matching '}' found for '{' "},
      {"qx://${A:", "parsing error at 1:9: no matching '}' found for '{' "},
      {"qx://${A:-${B:-${C:-$D}}}", "parsing error at 1:21: cannot have more than 3 nested variables"},
      {R"({{ "\n" }})", R"(parsing error at 1:6: cannot escape 'n' in this context: only '\' and '"' can be escaped)"},
      {"{{ \"a\n\" }}", "parsing error at 1:6: no corresponding quote \" or ' found"},
      {"qx://${X:-\"\"}/i/f",
       "no value was supplied for 'X' either through an env var or default value convention (e.g. ${X:-defaultValue})"},
      {"qx://${EMPTY:-v}/i/f",
       "invalid secret reference 'qx:///i/f': vault can't be empty. Is there a variable that didn't come through?"},
      {"qx://v/i/absent", "could not read the secret value of \"qx://v/i/absent\""},
  };
  for (const auto& [text, expected] : cases) {
    EchoReader client;
    const Result<tpl::Template> parsed = tpl::Parse(text);
    const Result<std::string> rendered =
        parsed.ok() ? parsed->Evaluate({{"ENV", "prod"}, {"EMPTY", ""}}, client) : parsed.error();
    EXPECT_EQ(rendered.value_or(ErrorText(rendered)), expected) << text;
    // One batch is expected even from the row that holds a quoted string and no reference, unlike
    // SourceEnvironment, which then asks nothing. Failed rows are exempt, as some end before the
    // client is asked and one on its answer.
    EXPECT_TRUE(!rendered.ok() || client.Batches == 1);
  }
}

TEST(Template, ReportsRiskyValuesOnce) {
  EchoReader client;
  const tpl::Rendered rendered =
      MUST(MUST(tpl::Parse("qx://v/i/risky,qx://v/i/f,qx://v/i/risky")).EvaluateWithProblems({}, client));
  ASSERT_THAT(rendered.Problems, SizeIs(1));
  EXPECT_EQ(rendered.Problems[0].Reference, "qx://v/i/risky");
  EXPECT_THAT(rendered.Problems[0].Categories, ElementsAre("control character", StartsWith("quoting"),
                                                           StartsWith("leading"), StartsWith("YAML mapping")));

  // The lone byte 9f is not valid UTF-8, whereas U+009F, encoded as two bytes, is valid and counts
  // as a control character. ElementsAre also demands that no second category is reported.
  const Cases cases = {
      {"\x9f", "not valid"}, {"\u009f", "control"}, {"\u2029", "U+2028"}, {"  ?", "leading"}, {"a:", "YAML"}};
  for (const auto& [value, category] : cases)
    EXPECT_THAT(tpl::ProblematicCategories(value), ElementsAre(StartsWith(std::string(category))));
  // Near misses: the dash in -a and the colon in a:b have no space after them, and the brace does
  // not come first.
  for (const char* value : {"", "-a", "a:b {", "é>"})
    EXPECT_THAT(tpl::ProblematicCategories(value), IsEmpty()) << value;
}

}  // namespace
}  // namespace qx::refsyntax
