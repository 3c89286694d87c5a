#include "base/os/file.h"
#include "base/text/strings.h"
#include "plugins/sdk/importer/file.h"
#include "plugins/sdk/importer/importer.h"
#include "plugins/sdk/needsauth/needsauth.h"
#include "plugins/sdk/provision/provision.h"
#include "plugins/sdk/provisioning.h"
#include "plugins/sdk/schema/validation.h"
#include "support/testing.h"

namespace qx::sdk {
namespace {

using Strings = std::vector<std::string>;

schema::Plugin soundPlugin() {
  return {
      .Name = "example2",
      .Platform = {"Example", "https://example.com"},
      .Credentials = {{.Name = "API Key",
                       .Fields = {{.Name = "Token", .MarkdownDescription = "A token.", .Secret = true}},
                       .DocsURL = "https://example.com/docs",
                       .ManagementURL = "https://example.com/keys?a=1",
                       .Importer = importer::NoOp(),
                       .DefaultProvisioner = provision::NoOp()}},
      .Executables = {{.Runs = {"example"},
                       .Name = "Example CLI",
                       .Uses = {{.Name = "API Key"}},
                       .DocsURL = "https://example.com/cli",
                       .NeedsAuth = needsauth::NotForHelp()}},
  };
}

TEST(Schema, DerivesIDs) {
  EXPECT_EQ(CredentialID("Personal Access Token"), "personal_access_token");
  EXPECT_EQ(CredentialID(" /Ünïcode--Key_(v2)."), "ünïcode_key_(v2)");
  EXPECT_EQ(CredentialID("-/,. _"), "");
  EXPECT_EQ((schema::CredentialUsage{.Name = "API Key", .Plugin = "aws"}.ID()), "api_key|aws");
  EXPECT_EQ((schema::CredentialUsage{.SelectFrom = {{.ID = "project"}}}.ID()), "project");
}

TEST(Schema, ValidationNamesWhatIsWrong) {
  using plugin = schema::Plugin;
  const struct {
    void (*Spoil)(plugin&);
    Strings Failed;  // each as the report's number, ".", and the check's
  } cases[] = {
      {[](plugin&) {}, {}},
      {[](plugin& p) { p = {}; }, {"1.1", "1.2", "1.4", "1.5", "1.6"}},
      {[](plugin& p) { p.Name = "Example"; }, {"1.2"}},
      {[](plugin& p) { p.Name = std::string(21, 'a'); }, {"1.3"}},
      {[](plugin& p) { p.Credentials.emplace_back(p.Credentials[0]).Name = "API KEY"; }, {"1.7", "1.9"}},
      {[](plugin& p) { p.Credentials[0] = {}; }, {"1.8", "2.1", "2.2", "2.3", "2.4", "2.5", "2.10", "2.12", "2.13"}},
      {[](plugin& p) { p.Credentials[0].Fields[0] = {}; }, {"2.6", "2.7", "2.8", "2.10"}},
      {[](plugin& p) { p.Credentials[0].Fields[0].Name = "API  Key"; }, {"2.7"}},
      {[](plugin& p) { p.Credentials[0].Fields[0].Composition = {.Length = 4, .Prefix = "x"}; }, {"2.9"}},
      {[](plugin& p) { p.Credentials[0].Fields[0].AlternativeNames = {"Token"}; }, {"2.11"}},
      {[](plugin& p) { p.Executables[0] = {}; }, {"3.1", "3.2", "3.3", "3.4", "3.5"}},
      {[](plugin& p) { p.Executables[0].Uses.push_back({.Name = "API Key"}); }, {"3.6"}},
      {[](plugin& p) { p.Executables[0].Uses[0] = {.Plugin = "aws"}; }, {"4.1", "4.3"}},
      {[](plugin& p) { p.Executables[0].Uses[0].SelectFrom = {.ID = "project"}; }, {"4.2", "4.3"}},
  };
  for (const auto& [spoil, wanted] : cases) {
    plugin spoiled = soundPlugin();
    spoil(spoiled);
    const auto reports = schema::DeepValidate(spoiled);
    Strings failed;
    for (size_t r = 0; r < reports.size(); ++r) {
      for (size_t c = 0; c < reports[r].Checks.size(); ++c) {
        if (!reports[r].Checks[c].Assertion) failed.push_back(fmt::format("{}.{}", r + 1, c + 1));
      }
    }
    EXPECT_EQ(failed, wanted);
  }

  plugin undocumented = soundPlugin();
  undocumented.Executables[0].DocsURL = {};
  const auto reports = schema::DeepValidate(undocumented);
  EXPECT_FALSE(reports[2].IsValid());
  EXPECT_FALSE(reports[2].HasErrors());
  EXPECT_EQ(reports[3].Heading, "Executable Example CLI: Credential usage api_key");
}

TEST(Schema, HasAShortFormAndAFullOne) {
  schema::Plugin plugin = soundPlugin();
  EXPECT_EQ(plugin.MarshalJSON(), R"({"platform_name":"Example","management_url":"https://example.com/keys?a=1"})");
  plugin.Credentials[0].ManagementURL = {};
  EXPECT_EQ(plugin.MarshalJSON(), R"({"platform_name":"Example"})");
  EXPECT_EQ(schema::Plugin().MarshalJSON(), "");

  const auto received = MUST(json::Decode<schema::Plugin>(json::Encode(plugin)));
  EXPECT_TRUE(received.Credentials[0].Field("Token")->Secret);
  EXPECT_EQ(received.Credentials[0].Field("token"), nullptr);
  EXPECT_EQ(received.Credentials[0].DocsURL.String(), "https://example.com/docs");
  EXPECT_TRUE(received.Credentials[0].ManagementURL.empty());
  EXPECT_FALSE(json::Decode<schema::PlatformInfo>(R"({"Homepage":"https://%zz"})").ok());
}

TEST(Cache, KeepsBytesAsTheyAreAndRecordsAsJSON) {
  CacheOperations operations;
  operations.Put("bytes", std::string("\xff{"), time::Time::Now());
  operations.Put("record", Diagnostic{"hello"}, time::Time::Now());

  const CacheState state{MUST(json::Decode<CacheOperations>(json::Encode(operations))).Puts};
  EXPECT_EQ(state.Get<std::string>("bytes"), "\xff{");
  EXPECT_EQ(state.Get<Diagnostic>("record")->Message, "hello");
  EXPECT_FALSE(state.Get<Diagnostic>("bytes"));
  EXPECT_FALSE(state.Get<std::string>("other"));
}

TEST(NeedsAuth, ComparesWholeWords) {
  using namespace needsauth;
  const struct {
    Rule Tested;
    std::vector<Strings> Needs;
    std::vector<Strings> Spared;
  } cases[] = {
      {NotForHelpOrVersion(),
       {{}, {"--version", "x"}, {"--VERSION"}, {"--help=x"}},
       {{"x", "help", "y"}, {"-h"}, {"-V"}}},
      {NotWhenContainsArgs({"a", "b"}), {{"a"}, {"a", "x", "b"}, {"b", "a"}}, {{"a", "b"}, {"a", "a", "b", "y"}}},
      {NotWhenContainsArgs({}), {{}, {"a"}}, {}},
      {NotForExactArgs({"a"}), {{}, {"a", "x"}}, {{"a"}}},
      {NotWithoutArgs(), {{""}}, {{}}},
      {ForCommand({"a", "b"}), {{"a", "b", "x"}}, {{"a"}, {"x", "a", "b"}}},
      {ForCommand({}), {}, {{}, {"a"}}},
      {IfAll({}), {{}}, {}},
      {IfAny({}), {}, {{}}},
      {IfAny({ForCommand({"a"}), ForCommand({"b"})}), {{"b"}}, {{"c"}}},
  };
  for (const auto& [rule, needs, spared] : cases) {
    for (const Strings& args : needs) EXPECT_TRUE(rule({.CommandArgs = args})) << text::Join(args, " ");
    for (const Strings& args : spared) EXPECT_FALSE(rule({.CommandArgs = args})) << text::Join(args, " ");
  }
}

ProvisionOutput provisionFile(provision::FileOptions options, Result<std::string> contents = "secret") {
  ProvisionOutput out{.CommandLine = {"tool", "run"}};
  provision::TempFile([&](const ProvisionInput&) { return contents; }, std::move(options))
      ->Provision({.TempDir = "/t"}, out);
  return out;
}

TEST(TempFile, PlacesTheFileAndPointsAtIt) {
  EXPECT_THAT(provisionFile({}).Files.begin()->first, ::testing::MatchesRegex("/t/[0-9a-f]{32}"));

  const auto out = provisionFile({.Filename = "x",
                                  .AtFixedPath = "~/a/b",
                                  .SetPathAsEnvVar = "F",
                                  .SetDirAsEnvVar = "D",
                                  .AddArgs = {"-f", "{{.Path}}:{{ .Path }}"},
                                  .PrependArgs = {"-q"}});
  EXPECT_EQ(out.Files.at("~/a/b").Contents, "secret");
  EXPECT_EQ(json::Encode(out.Environment), R"({"D":"~/a","F":"~/a/b"})");
  EXPECT_THAT(out.CommandLine, ElementsAre("tool", "-q", "run", "-f", "~/a/b:~/a/b"));
}

TEST(TempFile, ReportsFailuresAndLeavesTheCommandLine) {
  for (const char* faulty : {"{{ .Path", "{{ .Other }}"}) {
    const auto out = provisionFile({.AddArgs = {"-f", faulty}});
    EXPECT_THAT(out.Diagnostics.Errors, SizeIs(1));
    EXPECT_THAT(out.CommandLine, SizeIs(2));
  }
  const auto out = provisionFile({}, Fail("refused"));
  EXPECT_EQ(out.Diagnostics.Errors.at(0).Message, "refused");
  EXPECT_THAT(out.Files, IsEmpty());
}

TEST(Importer, MakesAnAttemptForEachPlace) {
  using namespace importer;
  const TempDir root;
  root.Write("home/token", "from home");
  root.Write("etc/token", "from root");
  ASSERT_OK(os::Mkfifo(root / "pipe"));
  const ScopedEnv set("QX_TEST_SET", "from env");
  const ScopedEnv empty("QX_TEST_EMPTY", "");
  const FileParser whole = [](const FileContents& contents, const ImportInput&, ImportAttempt& attempt) {
    attempt.AddCandidate({.Fields = {{"Token", contents.ToString()}}});
    return Status();
  };

  ImportOutput sent;
  TryAll({
      TryEnvVarPair({{"QX_TEST_SET", "Token"}, {"QX_TEST_EMPTY", "Host"}}),
      TryAllEnvVars("Key", {"QX_TEST_EMPTY", "QX_TEST_SET"}),
      TryFile("/etc", whole),
      TryFile("/pipe", whole),
      TryFile("~/missing", whole),
      TryFile("~/token", whole),
      MacOnly(TryFile("~/token", whole)),
      LinuxOnly(TryFile("/etc/token", whole)),
  })({.HomeDir = root / "home", .RootDir = root.Path(), .OS = "linux"}, sent);

  const auto out = MUST(json::Decode<ImportOutput>(json::Encode(sent)));
  Strings sources;
  for (const auto& attempt : out.Attempts)
    sources.push_back(text::Join(attempt.Source.Env, "+") + text::Join(attempt.Source.Files, "+"));
  EXPECT_EQ(text::Join(sources, " "),
            "QX_TEST_SET+QX_TEST_EMPTY QX_TEST_EMPTY QX_TEST_SET /etc /pipe ~/missing ~/token /etc/token");
  Strings found;
  for (const auto& candidate : out.AllCandidates()) found.push_back(json::Encode(candidate.Fields));
  EXPECT_THAT(found, ElementsAre(R"({"Token":"from env"})", R"({"Key":"from env"})", R"({"Token":"from home"})",
                                 R"({"Token":"from root"})"));
  EXPECT_THAT(out.Errors(), SizeIs(2));
}

TEST(Importer, ComparesCandidatesByTheirFields) {
  const ImportCandidate token{{{"Token", "t"}}, "one"};
  EXPECT_TRUE(token.Equal({{{"Token", "t"}}, "two"}));
  EXPECT_FALSE(token.Equal({.Fields = {{"Token", "t"}, {"Host", "h"}}}));
  const ImportCandidate blank{.Fields = {{"Key", ""}}};
  EXPECT_TRUE(blank.Equal(token));
  EXPECT_FALSE(token.Equal(blank));
}

TEST(Importer, ShortensNameHints) {
  EXPECT_EQ(importer::SanitizeNameHint("default"), "");
  EXPECT_EQ(importer::SanitizeNameHint(std::string(24, 'a')), std::string(24, 'a'));
  EXPECT_EQ(importer::SanitizeNameHint(std::string(25, 'a')), std::string(23, 'a') + "…");
  EXPECT_EQ(importer::SanitizeNameHint(text::Repeat("é", 13)), text::Repeat("é", 11) + "…");
}

}  // namespace
}  // namespace qx::sdk
