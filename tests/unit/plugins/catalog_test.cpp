/*
 * Checks the whole plugin catalog: that its tables are sound, which command lines need
 * credentials, what each tool is given, and what can be imported from files, variables and
 * keyrings. The fixture strips the environment and offers three helpers, needsAuth, provision and
 * import, which render a plugin's answer as a bool or one line of text that tables can compare.
 * Programs such as ngrok and pass are shell scripts written into the temporary folder, which is
 * all that PATH names. Tests that call set change the environment of the process until the fixture
 * is destroyed.
 */
#include "plugins/catalog/catalog.h"

#include <algorithm>
#include <list>
#include <set>

#include "base/encoding/encoding.h"
#include "base/os/env.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "plugins/sdk/importing.h"
#include "plugins/sdk/provisioning.h"
#include "plugins/sdk/schema/validation.h"
#include "support/testing.h"

namespace qx::catalog {
namespace {

using Strings = std::vector<std::string>;

// A home of its own, and no variables but those that a case sets.
class Catalog : public ::testing::Test {
 protected:
  // HOME points to a folder that does not exist, while the helpers pass the temporary folder as
  // HomeDir. A path that shows /nonexistent therefore came from the variable, as for tea, and one
  // that shows ~ did not. PATH names only the temporary folder, so a program installed on the
  // machine cannot be found by its name.
  Catalog() {
    for (const std::string& variable : os::Environ()) set(text::Cut(variable, "=").Before, std::nullopt);
    set("HOME", "/nonexistent");
    set("PATH", home_.Path());
  }
  // Undone from the back, because one name may have been set more than once: PATH is first cleared
  // and then set. Undoing the clearing first and the setting last would leave PATH cleared after
  // the test.
  ~Catalog() override {
    while (!variables_.empty()) variables_.pop_back();
  }

  // The value holds until the end of the test, not just of the block that sets it; no value at all
  // unsets the variable.
  void set(std::string_view name, std::optional<std::string> value) {
    variables_.emplace_back(std::string(name), std::move(value));
  }

  // The command must be one that the catalog has, since neither lookup is checked for finding
  // nothing.
  static const schema::Executable& executable(const std::string& command) {
    return *std::ranges::find(FindByCommand(command)->Executables, command, &schema::Executable::Command);
  }

  // The line is split at white space alone, so quotes do not group words. The first word chooses
  // the tool and is left out of the arguments that the rules see.
  static bool needsAuth(std::string_view line) {
    const Strings words = text::Fields(line);
    const schema::Executable& tool = executable(words[0]);
    const sdk::NeedsAuthenticationInput in{.CommandArgs = {words.begin() + 1, words.end()}};
    // Both the tool and its first use must ask for credentials; a use without a rule of its own
    // leaves the decision to the tool.
    return tool.NeedsAuth(in) && (!tool.Uses[0].NeedsAuth || tool.Uses[0].NeedsAuth(in));
  }

  // As a shell would show it: variables, the command line, then "<path: contents" for a file. Or the error.
  std::string provision(std::string_view line, sdk::FieldValues fields) const {
    sdk::ProvisionOutput out{.CommandLine = text::Fields(line)};
    const std::string command = out.CommandLine[0];
    const auto& own = executable(command).Uses[0].Provisioner;
    // The provisioner of the tool's first use goes before the default one of the plugin's first
    // credential type.
    const auto& provisioner = own ? own : FindByCommand(command)->Credentials[0].DefaultProvisioner;
    // TempDir is only a name here: files come back in the output with their contents and are shown
    // from there, so /t need not exist.
    provisioner->Provision({.HomeDir = home_.Path(), .TempDir = "/t", .ItemFields = std::move(fields)}, out);

    // The first error stands for the whole result, and variables or files set before it are not
    // shown.
    if (!out.Diagnostics.Errors.empty()) return "error: " + out.Diagnostics.Errors[0].Message;
    std::string shown;
    for (const auto& [name, value] : out.Environment) shown += name + "=" + value + " ";
    shown += text::Join(out.CommandLine, " ");
    for (const auto& [path, file] : out.Files) shown += " <" + path + ": " + file.Contents;
    return shown;
  }

  // Candidates as "hint{Field=value,...}" and errors as "!", of the attempts whose source holds the text.
  static std::string import(std::string_view plugin, const sdk::ImportInput& in, std::string_view source = "") {
    // Only the plugin's first credential type is asked.
    sdk::ImportOutput out;
    Find(plugin)->Credentials[0].Importer(in, out);
    Strings shown;
    for (const sdk::ImportAttempt& attempt : out.Attempts) {
      // The source is matched in its JSON form, so a part of a path or a variable name will do,
      // and the empty default lets all attempts through.
      if (!text::Contains(json::Encode(attempt.Source), source)) continue;
      // The errors of an attempt come before its candidates, one mark each. An attempt with
      // neither adds nothing, so an empty result means that nothing was found and nothing failed.
      shown.insert(shown.end(), attempt.Diagnostics.Errors.size(), "!");
      for (const sdk::ImportCandidate& candidate : attempt.Candidates) {
        Strings fields;
        for (const auto& [name, value] : candidate.Fields) fields.push_back(name + "=" + value);
        shown.push_back(candidate.NameHint + "{" + text::Join(fields, ",") + "}");
      }
    }
    return text::Join(shown, " ");
  }

  const TempDir home_;

 private:
  std::list<ScopedEnv> variables_;
};

TEST_F(Catalog, EveryPluginIsValidAndCanBeFound) {
  const auto plugins = All();
  // This count and that of the commands below have to be changed along with the catalog; they
  // catch a plugin that was written but not registered.
  EXPECT_THAT(plugins, SizeIs(89));
  EXPECT_TRUE(std::ranges::is_sorted(plugins, {}, &schema::Plugin::Name));

  std::set<std::string> commands;
  for (const schema::Plugin* plugin : plugins) {
    SCOPED_TRACE(plugin->Name);
    EXPECT_EQ(Find(plugin->Name), plugin);
    for (const auto& report : schema::DeepValidate(*plugin)) {
      for (const auto& check : report.Checks) {
        // A missing management URL is the one failed check that is let through.
        EXPECT_TRUE(check.Assertion || check.Description == "Has management URL set") << check.Description;
      }
    }
    for (const schema::Executable& tool : plugin->Executables) {
      commands.insert(tool.Command());
      // A command claimed by two plugins would fail here for one of them, since the lookup gives a
      // single answer.
      EXPECT_EQ(FindByCommand(tool.Command()), plugin);
      EXPECT_FALSE(needsAuth(tool.Command() + " --help"));
      EXPECT_FALSE(needsAuth(tool.Command() + " --version"));
    }
  }
  EXPECT_THAT(commands, SizeIs(103));
  // Only a whole command name is found: neither the plugin's name nor the first letter of gh nor
  // the name with other text after it.
  for (const char* unknown : {"", "github", "g", "gh, "}) EXPECT_EQ(FindByCommand(unknown), nullptr);
}

// Catches a table that names a field which the credential type lacks, or leaves out one that it requires.
TEST_F(Catalog, WhatIsProvisionedAsVariablesCanBeImportedFromThem) {
  // Runs each default provisioner that sets variables, exports its result and expects the importer
  // of the same plugin to read the values back. Plugins without credentials, or with a default
  // provisioner of another kind, are skipped.
  for (const schema::Plugin* plugin : All()) {
    if (plugin->Credentials.empty()) continue;
    const schema::CredentialType& type = plugin->Credentials[0];
    if (!type.DefaultProvisioner->Description().starts_with("Provision environment variables: ")) continue;

    sdk::ProvisionInput in;
    // Each value names its field, so two variables that were swapped show up as well as one that
    // is missing.
    for (const auto& field : type.Fields) in.ItemFields[field.Name] = "the " + field.Name;
    sdk::ProvisionOutput out;
    type.DefaultProvisioner->Provision(in, out);
    // Lives for one turn of the loop, so the variables of one plugin are gone before the next is
    // tried.
    std::list<ScopedEnv> exported;
    for (const auto& [name, value] : out.Environment) exported.emplace_back(name, value);

    const std::string found = import(plugin->Name, {.HomeDir = home_.Path()});
    for (const auto& field : type.Fields) {
      // Optional fields are not required to come back.
      if (!field.Optional) {
        EXPECT_THAT(found, HasSubstr(field.Name + "=the " + field.Name)) << plugin->Name;
      }
    }
  }
}

// The pairs differ in as little as possible to pin down each tool's own rule. For cockroach the
// first word decides, so "start sql" is spared though it contains "sql". For rdme "--key k" counts
// as a credential of the caller's own but "--key=k" does not. For cargo "--version" after yank
// does not spare the call, while "--help" after publish does.
TEST_F(Catalog, NeedsAuth) {
  // A call that needs credentials, and one like it that does not.
  const std::pair<const char*, const char*> cases[] = {
      {"akamai purge invalidate", "akamai purge list"},
      {"claude", "claude -h"},
      {"argocd app login", "argocd relogin x"},
      {"atlas clusters", "atlas"},
      {"aws s3 ls local", "cdk"},
      {"sam deploy", "sam --debug local invoke"},
      {"binance-cli tickers", "binance-cli x ticker"},
      {"cargo yank --version", "cargo build"},
      {"cargo publish", "cargo publish --help"},
      {"circleci config validate", "circleci config"},
      {"civo apikey list save", "civo x apikey save"},
      {"cockroach sql", "cockroach start sql"},
      {"copilot login x", "copilot login"},
      {"agent status x", "agent x --api-key k"},
      {"doppler login", "doppler run --token t"},
      {"exercism download upgrade", "exercism upgrade"},
      {"eas register", "expo register"},
      {"fastly --token=t", "fastly x -t t"},
      {"tea h x", "tea h"},
      {"gh repo list", "gh __complete repo"},
      {"grok", "grok update"},
      {"brew install x", "brew -q install x"},
      {"hf auth whoami", "hf auth logout"},
      {"vapor logout", "forge logout"},
      {"loclx account", "loclx a login x"},
      {"loclx service install", "loclx service status"},
      {"duckdb MD:db", "duckdb cmd:db"},
      {"duckdb md:a?token=t 'motherduck:b", "duckdb md:a?x=1&motherduck_token=t"},
      {"netlify logout x", "netlify logout"},
      {"ngrok http 80", "ngrok config check"},
      {"npm ci", "npm run build"},
      {"pnpm add x", "pnpm --silent add x"},
      {"codex", "oaieval"},
      {"pd list", "pd list -p work"},
      {"psql", "psql -h db"},
      {"twine upload", "twine publish"},
      {"hatch publish", "flit build"},
      {"rdme versions --key=k", "rdme versions --key k"},
      {"redis-cli -h db", "redis-cli -v"},
      {"snowsql -p 1", "snowsql -P"},
      {"stackhero x login", "stackhero login"},
      {"terraform output", "tofu output"},
      {"tofu plan", "terraform -chdir=x plan"},
      {"vercel logout", "vercel deploy --token t"},
      {"zcli apps:create", "zcli apps:new"},
  };
  for (const auto& [needs, spared] : cases) {
    EXPECT_TRUE(needsAuth(needs)) << needs;
    EXPECT_FALSE(needsAuth(spared)) << spared;
  }

  set("MOTHERDUCK_TOKEN", "own");
  // A call that would need credentials is spared when the user has set the token variable already.
  EXPECT_FALSE(needsAuth("duckdb md:"));
}

TEST_F(Catalog, Provisioning) {
  home_.Write(".config/argocd/config", "current-context: a\ncontexts: [{name: a, server: x}, {name: b, server: y}]");
  // The generated config keeps the tunnels of this file but replaces its keys and version. No
  // ngrok program is on PATH in this test, so its version cannot be learned and the keys go into a
  // file instead of variables.
  home_.Write(".config/ngrok/ngrok.yml", "version: 3\napi_key: old\ntunnels: {web: {proto: http, addr: 80}}");
  const sdk::FieldValues argocd = {{"Auth Token", "t"}, {"Address", "x"}};
  const sdk::FieldValues aws = {{"Access Key ID", "i"}, {"Secret Access Key", "s"}};
  set("AWS_CONFIG_FILE", home_ / "aws/config");
  // Options that the user gives win: with -h and -a on the line, the host and the password are
  // left out and only the port and user are added.
  const sdk::FieldValues redis = {{"Password", "p"}, {"Username", "u"}, {"Host", "h"}, {"Port", "1"}};
  // The host decides which variable carries the token. For gh, github.com needs no GH_HOST, a name
  // under ghe.com adds it, and ghe.com itself counts as an enterprise server with variables of its
  // own.
  const auto atHost = [](const char* host) { return sdk::FieldValues{{"Token", "t"}, {"Host", host}}; };

  // Wanted is compared as a whole, so a variable, option or file too many fails a case as surely
  // as one missing. Several cases guard the quoting of values: the token 007 must stay a string in
  // YAML, a quote, backslash and line break must be escaped for mysql, and a line break is refused
  // for akamai. Options are put in ahead of a "--", so that vercel reads its token and the command
  // it runs does not.
  const struct {
    const char* Line;
    sdk::FieldValues Fields;
    const char* Wanted;
  } cases[] = {
      {"psql", {{"Host", "h"}, {"User", ""}, {"Password", "p"}}, "PGHOST=h PGPASSWORD=p PGUSER= psql"},
      {"akamai purge",
       {{"Host", " h\n"}, {"Client Secret", "s"}},
       "EDGERC=/t/.edgerc akamai purge --edgerc /t/.edgerc --section default </t/.edgerc: [default]\nclient_secret = "
       "s\nhost = h\n"},
      {"akamai purge", {{"Host", "a\nb"}}, R"(error: line breaks are not allowed in the Akamai "Host" field)"},
      {"pd list", {{"API Key", "k"}, {"Org ID", ""}}, "pd list <~/.config/pipedream/config: api_key = k\norg_id = \n"},
      {"argocd", argocd, "ARGOCD_AUTH_TOKEN=t ARGOCD_SERVER=x argocd"},
      {"argocd --argocd-context b", argocd, "argocd --argocd-context b"},
      {"argocd --server x --server=x:80", argocd, "argocd --server x --server=x:80"},
      {"argocd --server HTTPS://X:443/ -- --server y", argocd,
       "ARGOCD_AUTH_TOKEN=t ARGOCD_SERVER=x argocd --server HTTPS://X:443/ -- --server y"},
      {"argocd --server y", {{"Auth Token", "t"}}, "ARGOCD_AUTH_TOKEN=t argocd --server y"},
      {"aws --profile x ssm --name default --profile=default", aws,
       "AWS_ACCESS_KEY_ID=i AWS_SECRET_ACCESS_KEY=s aws ssm --name default"},
      {"cdk ls -- --profile x", aws, "AWS_ACCESS_KEY_ID=i AWS_SECRET_ACCESS_KEY=s cdk ls -- --profile x"},
      {"aws s3 cp --profile", aws, "error: --profile flag was specified without a value"},
      {"aws --profile= s3 ls", aws, "error: --profile flag was specified without a value"},
      {"crash -c q",
       {{"Host", "h"}, {"Username", "u"}, {"Password", "p"}},
       "CRATEPW=p crash --username u --hosts h -c q"},
      {"exercism x",
       {{"URL", "a&b"}, {"API Key", "k"}},
       R"(exercism x <~/.config/exercism/user.json: {"apibaseurl":"a\u0026b","token":"k","workspace":""})"},
      {"ohdear x",
       {{"Token", "t"}},
       R"(OHDEAR_CONFIG_FILE_PATH=/t/config.json ohdear x </t/config.json: {"token":"t"})"},
      {"todoist", {{"Token", "t"}}, R"(todoist <~/.config/todoist/config.json: {"token":"t"})"},
      {"tea x",
       {{"Token", "007"}, {"Host Address", "https://h"}},
       "tea x </nonexistent/.config/tea/config.yml: logins:\n- name: https://h\n  url: https://h\n  token: \"007\"\n"
       "  default: true\n  ssh_host: \"\"\n  ssh_key: \"\"\n  insecure: false\n  ssh_certificate_principal: \"\"\n"
       "  ssh_agent: false\n  ssh_key_agent_pub: \"\"\n  version_check: false\n  user: \"\"\n  created: 0\n"},
      {"gh", atHost(" GitHub.com "), "GH_TOKEN=t GITHUB_TOKEN=t gh"},
      {"gh", atHost("a.ghe.com"), "GH_HOST=a.ghe.com GH_TOKEN=t GITHUB_TOKEN=t gh"},
      {"gh", atHost("ghe.com"), "GH_ENTERPRISE_TOKEN=t GH_HOST=ghe.com GITHUB_ENTERPRISE_TOKEN=t gh"},
      {"gh", {{"Host", "h"}}, "gh"},
      {"mysql -e q",
       {{"User", "u"}, {"Password", "\"\\\n"}},
       "mysql --defaults-file=/t/my.cnf -e q </t/my.cnf: [client]\nuser=\"u\"\npassword=\"\\\"\\\\\\n\"\n"},
      {"npm", atHost(""), "npm_config_//registry.npmjs.org/:_authToken=t npm"},
      {"npm", atHost("h:1/a%2Fb"), "npm_config_//h:1/a%2Fb/:_authToken=t npm_config_registry=https://h:1/a%2Fb/ npm"},
      {"npm",
       {{"Token", "t"}, {"Host", "http://h/"}, {"Organization", " @o"}},
       "npm_config_//h/:_authToken=t npm_config_@o:registry=http://h/ npm"},
      {"npm", atHost("ftp://h"), "error: registry URL must use http or https and include a host"},
      {"npm", atHost("u:p@h"), "error: registry URL must not contain credentials, a query, or a fragment"},
      {"npm", atHost("h/a=b"), "error: registry URL cannot be represented as an npm environment variable"},
      {"npm", {{"Organization", "a=b"}}, "error: organization cannot be represented as an npm environment variable"},
      {"pnpm", atHost("h"), R"(PNPM_CONFIG__AUTH={"https://h/":{"@":{"authToken":"t"}}} pnpm)"},
      {"ngrok http",
       {{"Authtoken", "1"}},
       "ngrok http --config=/t/config.yml </t/config.yml: api_key: \"\"\nauthtoken: \"1\"\ntunnels:\n  web:\n    addr: "
       "80\n"
       "    proto: http\nversion: \"2\"\n"},
      {"ngrok --config /none --config=/b",
       {{"Authtoken", "t"}, {"API Key", "k"}},
       "ngrok --config /t/config.yml --config=/b </t/config.yml: api_key: k\nauthtoken: t\nversion: \"2\"\n"},
      {"ngrok http --config",
       {{"Authtoken", "t"}},
       "ngrok http --config /t/config.yml </t/config.yml: api_key: \"\"\nauthtoken: t\ntunnels:\n  web:\n    addr: 80\n"
       "    proto: http\nversion: \"2\"\n"},
      {"hatch", {{"Token", "t"}}, "HATCH_INDEX_AUTH=t HATCH_INDEX_USER=__token__ hatch"},
      {"redis-cli ping", redis, "REDISCLI_AUTH=p redis-cli -h h -p 1 --user u ping"},
      {"redis-cli -h own -a own", redis, "redis-cli -p 1 --user u -h own -a own"},
      {"vercel deploy", {{"Token", "t"}}, "vercel deploy --token t"},
      {"vercel env run -- sh -- x", {{"Token", "t"}}, "vercel env run --token t -- sh -- x"},
  };
  for (const auto& [line, fields, wanted] : cases) EXPECT_EQ(provision(line, fields), wanted);

  // The address cannot be parsed because its port is no number, and the error must say so without
  // repeating the password inside it.
  EXPECT_THAT(provision("npm", atHost("u:hunter2@h:port")),
              ::testing::AllOf(StartsWith("error: parsing registry URL: "), Not(HasSubstr("hunter2"))));
  // A config file of the user's whose top level is a list has no place for the keys, so it is an
  // error and not replaced.
  EXPECT_THAT(provision("ngrok --config=" + home_.Write("list.yml", "- a"), {}), HasSubstr("expected a mapping"));
}

// Variables are used from version 3.2.1 on, and otherwise the config file. A release candidate of
// 3.2.1 comes before it and does not count, while "4" and a build suffix such as "+b" do. Output
// that is not exactly a version, such as one with a carriage return, counts as too old.
TEST_F(Catalog, NgrokGetsVariablesOnlyIfItReadsThem) {
  const std::pair<const char*, bool> versions[] = {{"3.2.1", true},           {"3.10.0+b", true},    {"4", true},
                                                   {"3.2.0", false},          {"3.2.1-rc.1", false}, {"3.5.0\r", false},
                                                   {"3.5.0'; exit '1", false}};
  for (const auto& [version, reads] : versions) {
    // The version lands inside a quoted shell word. The last entry closes that quote, so the
    // script prints 3.5.0 and then exits with 1, which shows that a good version from a failing
    // program is not believed.
    home_.Write("ngrok", fmt::format("#!/bin/sh\necho 'ngrok version {}'", version), 0700);
    // The key that was not given is still set, as an empty variable. Any other way of passing the
    // token makes the comparison false, which is what the old versions expect.
    EXPECT_EQ(provision("ngrok", {{"Authtoken", "t"}}) == "NGROK_API_KEY= NGROK_AUTHTOKEN=t ngrok", reads) << version;
  }
}

// Each case puts one file in place and compares all that the plugin finds in it, so candidates
// that must be left out are tested by their absence. For github the token that starts with gho_ is
// skipped, for npm the token that is a reference to a variable, and for stripe the key that starts
// with rk_.
TEST_F(Catalog, ImportsFromFiles) {
  const struct {
    const char* Plugin;
    // Serves both as the place to write the file and as the text that picks out the attempt to
    // look at, so it must be spelled as the plugin reports it.
    std::string File;
    // Later sections can add to earlier ones: for datadog the key 3 replaces 1, but the empty
    // appkey after it does not replace 2. In the mysql file the user b of the second section
    // replaces a, while the password of the first remains.
    const char* Contents;
    // An empty text means no candidate and no error, as for a token of null or a file with only a
    // line break. A candidate may lack a value and still be listed, as "b{}" for an argocd context
    // whose server and user are not found.
    const char* Wanted;
  } cases[] = {
      {"akamai", "~/.edgerc", "[default]\nclient_secret=s=\nhost=h\naccess_token=a\nclient_token=c\n[ccu]\nhost=h",
       "{Access Token=a,Client Secret=s=,Client Token=c,Host=h}"},
      {"argocd", "~/.config/argocd/config",
       "contexts: [{name: a, server: s, user: u}, {name: b}]\nservers: [{server: s}]\nusers: [{name: u, auth-token: "
       "t}]",
       "a{Address=s,Auth Token=t} b{}"},
      {"aws", "~/.aws/credentials", "[a]\naws_access_key_id=i\naws_secret_access_key=s\n[b]\naws_access_key_id=i",
       "a{Access Key ID=i,Secret Access Key=s}"},
      {"cachix", "~/.config/cachix/cachix.dhall", "{ hostname = \"h\"\n, authToken =\n \"t==\"\n}\n", "{Token=t==}"},
      {"cargo", "~/.cargo/credentials.toml", "[registry]\ntoken='t'", "{Token=t}"},
      {"cargo", "~/.cargo/credentials.toml", "[registry", "!"},
      {"circleci", "~/.circleci/cli.yml", "token: 007", "{Token=007}"},
      {"circleci", "~/.circleci/cli.yml", "token: null", ""},
      {"civo", "~/.civo.json", R"({"APIKeys":{"default":"a","work":"b"}})", "default{API Key=a} work{API Key=b}"},
      {"civo", "~/.civo.json", R"({"apikeys":{"a":"a","b":1}})", "!"},
      {"databricks", "~/.databrickscfg",
       "[DEFAULT]\nhost=https://h\ntoken=t\n[b]\nhost=h\ntoken=", "DEFAULT{Host=https://h,Token=t}"},
      {"datadog", "~/.dogrc", "[a]\napikey=1\nappkey=2\n[b]\napikey=3\nappkey=", "{API Key=3,App Key=2}"},
      {"digitalocean", "~/Library/Application Support/doctl/config.yaml", "access-token: t", "{Token=t}"},
      {"doppler", "~/.doppler/.doppler.yaml",
       "scoped: {/a: {token: dp.ct.t, enclave.project: p}, /b: {token: dp.st.t}}", "p{Token=dp.ct.t}"},
      {"exercism", "~/.config/exercism/user.json", R"({"apibaseurl":"u","token":"t","workspace":"w"})",
       "{API Key=t,Directory=w,URL=u}"},
      {"exercism", "~/.config/exercism/user.json", R"({"apibaseurl":"u","token":"t"})", ""},
      {"fastly", "~/.config/fastly/config.toml", "[profile.default]\ntoken='t'\n[profile.work]",
       "{Token=t} work{Token=}"},
      {"flyctl", "~/.fly/config.yml", "access_token: t", "{Token=t}"},
      {"gitea", "/nonexistent/.config/tea/config.yml", "logins: [{name: n, url: u, token: t}]",
       "n{Host Address=u,Token=t,User=}"},
      {"github", "~/.config/gh/hosts.yml",
       "github.com: {oauth_token: ghp_a}\nh: {oauth_token: ghp_b}\ni: {oauth_token: gho_c}",
       "{Token=ghp_a} h{Host=h,Token=ghp_b}"},
      {"gitlab", "~/.config/glab-cli/config.yml",
       "hosts: {gitlab.com: {token: a, api_host: gitlab.com}, h: {token: b, api_host: i}, j: {}}",
       "{Token=a} h{API Host=i,Host=h,Token=b}"},
      {"hcloud", "~/.config/hcloud/cli.toml",
       "[[contexts]]\nname='z'\ntoken='a'\n[[contexts]]\nname='default'\ntoken='b'", "z{Token=a} {Token=b}"},
      {"heroku", "~/.netrc",
       "machine h\n login x\n password y\nmachine i\n login x\nmachine git.heroku.com\n password y\nmachine "
       "api.heroku.com\r\n  login l\n  password p",
       "l{API Key=p}"},
      {"huggingface", "~/.cache/huggingface/token", "t\n", "{User Access Token=t}"},
      {"huggingface", "~/.cache/huggingface/token", "\n", ""},
      {"kaggle", "~/.kaggle/kaggle.json", R"({"username":"u","key":"k"})", "u{Token=k,Username=u}"},
      {"lacework", "~/.lacework.toml", "updates=true\n[default]\naccount='a'\napi_key='k'\napi_secret='s'",
       "{API Key ID=k,API Secret=s,Account=a}"},
      {"laravelforge", "~/.laravel-forge/config.json", R"({"token":"t"})", "{Token=t}"},
      {"laravelvapor", "~/.laravel-vapor/config.json", R"({"token":"t"})", "{Token=t}"},
      {"linode", "~/.config/linode-cli", "[DEFAULT]\ndefault-user=u\n[u]\ntoken=t", "u{Token=t}"},
      {"localxpose", "~/.localxpose/.access", "t\n", "{Access Token=t}"},
      {"mysql", "/etc/mysql/my.cnf", "[client]\nuser=a\npassword=\"p#1\"\n[mysql]\nno-beep\nuser=b\n!includedir /x",
       "{Password=p#1,User=b}"},
      {"netlify", "~/.config/netlify/config.json",
       R"({"userId":"b","users":{"a":{"auth":{"token":"x"}},"b":{"auth":{"token":"t"}}}})", "{Token=t}"},
      {"ngrok", "~/.config/ngrok/ngrok.yml", "version: 2\nauthtoken: t\napi_key: k", "{API Key=k,Authtoken=t}"},
      {"ngrok", "~/.config/ngrok/ngrok.yml", "version: 2\nauthtoken: t", ""},
      {"npm", "~/.npmrc", "@a:registry=h/p\n@b:REGISTRY=https://h/p/\n//h/p/:_authToken = \"t=\"\n//i/:_authToken=${T}",
       "h/p{Host=https://h/p/,Organization=a,Token=t=} h/p{Host=https://h/p/,Organization=b,Token=t=}"},
      {"npm", "~/.config/pnpm/auth.ini", "@a:registry=h\n//h/:@s:_authtoken=t",
       "h{Host=https://h/,Organization=s,Token=t}"},
      {"npm", "~/.config/pnpm/rc", "//h/:_authToken=t", "h{Host=h,Token=t}"},
      {"octopus", "~/.config/octopus/cli_config.json", R"({"apikey":"k","url":"u","space":""})", "{API Key=k,URL=u}"},
      {"ohdear", "~/.ohdear/config.json", R"({"token":"t"})", "{Token=t}"},
      {"okta", "~/.okta/okta.yaml", "okta: {client: {orgUrl: u}}", "{Org URL=u}"},
      {"pipedream", "~/.config/pipedream/config", "api_key = a\n[w]\napi_key=b\norg_id=o\n[x]\norg_id=o",
       "DEFAULT{API Key=a} w{API Key=b,Org ID=o}"},
      {"postman", "~/.postman/postmanrc",
       R"({"login":{"_profiles":[{"alias":"a","postmanApiKey":"x"},{"alias":"default","postmanApiKey":"k"}]}})",
       "{API Key=k}"},
      {"pulumi", "~/.pulumi/credentials.json",
       R"({"accessTokens":{":":"x","file://~":"x","https://api.pulumi.com":"a","https://h:1":"b"}})",
       "! {Token=a} h:1{Host=https://h:1,Token=b}"},
      {"pypi", "~/.pypirc", "[distutils]\nindex-servers =\n    pypi\n[pypi]\npassword=\n[server-login]\npassword=t",
       "{Token=t}"},
      {"readme", "~/.config/configstore/rdme-production.json", R"({"apiKey":"k","project":"p"})",
       "p{API Key=k,Username=,Website=https://dash.readme.com/go/p}"},
      {"scaleway", "~/.config/scw/config.yaml", "access_key: a\nsecret_key: s\ndefault_zone: z",
       "{Access Key ID=a,Default Region=,Default Zone=z,Org ID=,Project ID=,Secret Access Key=s}"},
      {"sentry", "~/.sentryclirc", "[auth]\ntoken=t\n[defaults]\norg=o\nproject=p\nurl=u",
       "{Organization=o,Project=p,Token=t,URL=u}"},
      {"snowflake", "~/.snowsql/config",
       "[connections]\naccountname=a\nusername=u\npassword=p\n[connections.x]\npassword=x",
       "{Account=a,Password=p,Username=u}"},
      {"snyk", "~/.config/configstore/snyk.json", R"({"api":"t"})", "{Token=t}"},
      {"spacelift", "~/.spacelift/config.json",
       R"({"profiles":{"a":{"credentials":{"type":1,"endpoint":"e","key_id":"i"}},"b":{"credentials":{"type":2}}}})",
       "a{API Key ID=i,API Secret=,Endpoint=e}"},
      {"stripe", "~/.config/stripe/config.toml",
       "color=''\n[a]\nlive_mode_api_key='rk_1'\ntest_mode_api_key='sk_2'\n[default]\nlive_mode_api_key='sk_3'\ntest_"
       "mode_api_key='sk_4'",
       "a - test{Key=sk_2,Mode=test} {Key=sk_3,Mode=live} test{Key=sk_4,Mode=test}"},
      {"todoist", "~/.config/todoist/config.json", R"({"token":"t"})", "{Token=t}"},
      {"treasuredata", "~/.td/td.conf", "[account]\n  user = u\n  apikey = k", "{API Key=k}"},
      {"tugboat", "~/.tugboat.yml", "token: t", "{Token=t}"},
      {"twilio", "~/.twilio-cli/config.json",
       R"({"profiles":{"default":{"accountSid":"a","apiKey":"k","apiSecret":"s"},"b":{"apiKey":"k"}}})",
       "default{API Key=k,API Secret=s,Account SID=a}"},
      {"upstash", "~/.upstash.json", R"({"email":"e"})", "{API Key=,Email=e}"},
      {"upstash", "~/.upstash.json", "{}", ""},
      {"vercel", "~/.config/com.vercel.cli/auth.json", R"({"token":"t"})", "{Token=t}"},
      {"vultr", "~/.vultr-cli.yaml", "api-key: k", "{API Key=k}"},
      {"zapier", "~/.zapierrc", R"({"deployKey":"k"})", "{Key=k}"},
  };
  for (const auto& [plugin, file, contents, wanted] : cases) {
    // A fresh folder for each case, so a file from an earlier one cannot be found by a plugin that
    // looks in several places.
    const TempDir root;
    // Drops the "~" or the leading slash, so "~/.edgerc" and "/etc/mysql/my.cnf" both land under
    // the temporary folder.
    root.Write(file.substr(1), contents);
    // Both paths are the same folder, which lets home and absolute paths be found alike. Files
    // under ~/Library are looked for on macOS only, so those cases name that system.
    const sdk::ImportInput in = {root.Path(), root.Path(), file.starts_with("~/Library/") ? "darwin" : "linux"};
    // Passing the file as the source hides attempts at other files and variables, whose results
    // would otherwise mix in.
    EXPECT_EQ(import(plugin, in, file), wanted) << plugin;
  }
}

TEST_F(Catalog, GitHubPairsTheHostWithEachToken) {
  set("GH_HOST", "h");
  set("GH_TOKEN", "t");
  // The host is reported in four candidates, and just one of them has a token, since GH_TOKEN is
  // the only token variable set. The token also appears without a host, so that it can be used for
  // github.com.
  EXPECT_EQ(import("github", {.HomeDir = home_.Path()}), "{Token=t} {Host=h} {Host=h} {Host=h,Token=t} {Host=h}");
}

TEST_F(Catalog, AWSImportsEachProfileWithItsSettings) {
  const sdk::ImportInput in = {.HomeDir = home_.Path()};
  // With neither a config file nor an entry in a store, a single error is all that comes out.
  EXPECT_EQ(import("aws", in), "!");  // the keyrings have no profiles to look for

  set("AWS_CONFIG_FILE",
      home_.Write("config", "[default]\nregion=r\ns3=\n  region=x\n[profile work]\nMFA_SERIAL=m\n[profile bad]"));
  home_.Write(".aws/credentials",
              "[default]\naws_access_key_id=a\naws_secret_access_key=b\naws_session_token=t\n"
              "[work]\naws_access_key_id=c\naws_secret_access_key=d");
  // The region of the default profile comes from the config file and its keys from the credentials
  // file, joined by the profile name. The session token does not keep the pair from being
  // imported, but is not part of the result.
  EXPECT_EQ(import("aws", in, "credentials"),
            "{Access Key ID=a,Default Region=r,Secret Access Key=b} work{Access Key ID=c,Secret Access Key=d}");

  set("PASSWORD_STORE_DIR", home_.Path());
  // The entries themselves can be empty, as their contents come from the script below. The one
  // called unlisted has no profile in the config, so it is not looked for and leaves no trace in
  // the result.
  for (const char* entry : {"work.gpg", "bad.gpg", "unlisted.gpg"}) home_.Write(entry, "");
  // Plays the pass program: it answers with a JSON object whose Data is in base64. Entries ending
  // in bad get data that holds no credentials, which has to give an error for that profile and
  // still let work through. Braces are doubled where fmt must leave them alone.
  home_.Write("pass",
              fmt::format(R"(#!/bin/sh
case "$*" in *bad) echo '{{"Data":"eA=="}}';; *) echo '{{"Data":"{}"}}';; esac)",
                          base64::Encode(R"({"AccessKeyID":"i","SecretAccessKey":"s"})")),
              0700);
  EXPECT_EQ(import("aws", in, "Pass"), "! work{Access Key ID=i,Default Region=r,MFA Serial=m,Secret Access Key=s}");

  set("AWS_ACCESS_KEY", "i");
  set("AWS_SECRET_KEY", "s");
  // The variables set here are the alternative names for the key pair. One attempt reads both
  // names and the other finds only the ID, which is still listed as a candidate.
  EXPECT_EQ(import("aws", in, "AWS_DEFAULT_REGION"), "{Access Key ID=i,Secret Access Key=s} {Access Key ID=i}");
}

// A keyring item may hold the token as it is, or in base64 or hex behind a prefix that says which.
// The hex digits 74 are the letter t, so three spellings give one token. Nothing after the prefix
// is an empty token, while zz is not hex and gives an error.
TEST_F(Catalog, LocalXposeDecodesWhatTheKeyringHolds) {
  home_.Write("token.gpg", "");
  set("PASSWORD_STORE_DIR", home_.Path());
  const std::pair<const char*, const char*> cases[] = {{"t", "{Access Token=t}"},
                                                       {"go-keyring-base64:dA==", "{Access Token=t}"},
                                                       {"go-keyring-encoded:74", "{Access Token=t}"},
                                                       {"go-keyring-base64:", "{Access Token=}"},
                                                       {"go-keyring-encoded:zz", "!"}};
  for (const auto& [stored, wanted] : cases) {
    // The stored text is put into base64 once more, because the script's Data field is always in
    // that form; the prefix and its own encoding are inside. Writing the script anew for each case
    // replaces the last one.
    home_.Write("pass", fmt::format("#!/bin/sh\necho '{{\"Data\":\"{}\"}}'", base64::Encode(stored)), 0700);
    EXPECT_EQ(import("localxpose", {.HomeDir = home_.Path()}, "pass"), wanted);
  }
}

}  // namespace
}  // namespace qx::catalog
