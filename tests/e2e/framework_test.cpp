/*
 * Runs the qx program end to end and checks what its framework does for the commands: help,
 * completion, exit codes, global flags and their variables, terminal output, piped input and the
 * background daemon. A test starts qx directly or through a shell script, then looks at its
 * output, its exit code and the requests that reached the sandbox service. Changes to Env last for
 * the later commands of the same test, and injected faults and recorded requests stay until they
 * are cleared, so the order of steps within a test matters. The piped input tests start signed in,
 * while the daemon tests find their processes through /proc and sign in themselves where they need
 * to.
 */
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <thread>

#include "base/os/path.h"
#include "base/os/socket.h"
#include "base/task/event.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "e2e/harness.h"

namespace qx::e2e {
namespace {

using ::testing::ContainsRegex;

using Framework = QxTest;

TEST_F(Framework, HelpVersionAndCompletionTouchNothing) {
  EXPECT_EQ(Ok({"--version"}), "2.45.0-beta.02\n");
  EXPECT_THAT(Ok({}), StartsWith("Torvane CLI brings Torvane to your terminal.\n"));
  EXPECT_THAT(Ok({"--help"}), testing::AllOf(HasSubstr("\nGlobal Flags:\n"), Not(HasSubstr("daemon"))));
  EXPECT_THAT(Ok({"accounts"}), HasSubstr("Usage:  qx account [command] [flags]\n"));
  EXPECT_THAT(Ok({"account", "forget", "a", "b", "-h"}), HasSubstr("Get help with account forget."));
  EXPECT_THAT(Ok({"__complete", ":whoa"}), StartsWith("whoami\t"));
  // This comes after the commands above, since it checks what they left behind. With -mindepth 1
  // the three directories themselves are not printed, so empty output means that nothing was
  // created in them.
  EXPECT_EQ(Sh("find ~ $TMPDIR $XDG_RUNTIME_DIR -mindepth 1").Out, "");

  // The help command resolves aliases along the whole path, so it must print the same text as the
  // flag on the full names.
  EXPECT_EQ(Ok({"help", "accounts", "ls"}), Ok({"account", "list", "--help"}));
  // An unknown topic still exits with 0: the complaint goes to stderr and the root usage to
  // stdout.
  const Outcome unknown = Qx({"help", "no", "such"});
  EXPECT_EQ(unknown.Code, 0);
  EXPECT_EQ(unknown.Err, "Unknown help topic [`no` `such`]\n");
  EXPECT_THAT(unknown.Out, StartsWith("Usage:  qx [command] [flags]\n"));
  // A word that back quotes cannot hold as it stands is escaped, so that nothing acts on the terminal.
  EXPECT_EQ(Qx({"help", "no", "a`b", "\x1b]0;title\a", "é\tx"}).Err,
            "Unknown help topic [`no` \"a`b\" \"\\x1b]0;title\\a\" `é\tx`]\n");
}

// What completion offers is what help lists, so this is the tree a user can find.
TEST_F(Framework, TheCommandTreeHasEveryCommandUnderItsNamesAndAliases) {
  // Keys are command paths and values their subcommands in alphabetical order, as the names are
  // sorted before the comparison. A path that is missing here is a leaf, which must offer nothing.
  const std::map<std::string, std::string> tree = {
      {"",
       "account completion connect document environment events-api group help inject item plugin provisioning read run "
       "service-account signin signout ssh update user vault whoami"},
      {"account", "add forget get list use"},
      {"connect", "group server token vault"},
      {"connect group", "grant revoke"},
      {"connect server", "create delete edit get list"},
      {"connect token", "create delete edit list"},
      {"connect vault", "grant revoke"},
      {"document", "create delete edit get list"},
      {"environment", "create delete edit get list read secret"},
      {"environment secret", "create delete edit get list"},
      {"events-api", "create"},
      {"group", "create delete edit get list user"},
      {"group user", "grant list revoke"},
      {"item", "create delete edit get list move share template"},
      {"item template", "get list"},
      {"plugin", "clear credential init inspect list run"},
      {"plugin credential", "import"},
      {"provisioning", "configure google"},
      {"provisioning google", "sync"},
      {"service-account", "create ratelimit"},
      {"ssh", "generate"},
      {"user", "confirm delete edit get list provision reactivate recovery suspend"},
      {"user recovery", "begin"},
      {"vault", "create delete edit get group list user"},
      {"vault group", "grant list revoke"},
      {"vault user", "grant list revoke"},
  };
  // Walks the tree from the root with a stack of paths still to visit. The root gives "account",
  // which gives "account add" and so on, until the leaves add nothing more.
  for (std::vector<std::string> pending = {""}; !pending.empty();) {
    const std::string path = std::move(pending.back());
    pending.pop_back();
    std::vector<std::string> names;
    // The word being completed is passed after a colon, as ":whoa" is above, so a lone colon asks
    // for everything that can follow the path.
    for (const std::string& line : text::Lines(Sh(fmt::format("qx __complete {} :", path)).Out)) {
      names.emplace_back(text::Cut(line, "\t").Before);
    }
    std::ranges::sort(names);
    const auto expected = tree.find(path);
    // A command that is not in the table is compared with the empty string, so a new subcommand
    // under a leaf fails here instead of passing unseen.
    EXPECT_EQ(text::Join(names, " "), expected == tree.end() ? "" : expected->second) << "qx " << path;
    if (path == "completion") continue;  // offers shells, not commands
    // The root's path is empty, and joining it with a space would put a blank before the name and
    // miss the table's keys.
    for (const std::string& name : names) pending.push_back(path.empty() ? name : path + " " + name);
  }

  // What is typed, and the full path that its usage line must show. Aliases may stand at each
  // level, as in "vaults users ls".
  const std::pair<std::string, std::string> aliases[] = {
      {"accounts ls", "account list"},
      {"items rm", "item delete"},
      {"item remove", "item delete"},
      {"item mv", "item move"},
      {"item templates ls", "item template list"},
      {"documents rm", "document delete"},
      {"vaults users ls", "vault user list"},
      {"vault groups ls", "vault group list"},
      {"users rm", "user delete"},
      {"groups users ls", "group user list"},
      {"connect servers rm", "connect server delete"},
      {"connect tokens ls", "connect token list"},
      {"sa ratelimits", "service-account ratelimit"},
      {"environments ls", "environment list"},
      {"environment secrets rm", "environment secret delete"},
      {"environment variable ls", "environment secret list"},
      {"environment variables get", "environment secret get"},
      {"plugin info", "plugin inspect"},
      {"plugin reset", "plugin clear"},
      {"plugin ls", "plugin list"},
      {"cleanup", "daemon"},
      {"env", "env"},
      {"env list", "env ls"},
  };
  for (const auto& [typed, path] : aliases) {
    // The space after the path keeps a longer word from matching: "qx item" would otherwise also
    // be found in a usage line for "qx items".
    EXPECT_THAT(Sh(fmt::format("qx {} --help", typed)).Out, HasSubstr(fmt::format("Usage:  qx {} ", path))) << typed;
  }
  // Hidden: they run, but neither help nor completion offers them.
  EXPECT_THAT(Ok({"--help"}), testing::AllOf(Not(HasSubstr("\n  env ")), Not(HasSubstr("\n  help ")),
                                             Not(HasSubstr("\n  daemon ")), Not(HasSubstr("\n  request "))));
  EXPECT_THAT(Ok({"env", "--help"}), Not(HasSubstr("\n  ls ")));
  // The request command does not exist, even for --help, until its variable is set. Setting it in
  // Env below brings it back for the completion that follows.
  EXPECT_TRUE(Failed(Qx({"request", "--help"}), "unknown command \"request\""));
  Env["QX_REQUEST_COMMAND"] = "on";
  EXPECT_THAT(Ok({"__complete", ":req"}), StartsWith("request\t"));
}

// Registration is put off until a group is entered, so a clash of flags would otherwise show only there.
TEST_F(Framework, EveryCommandHasHelp) {
  // Starts with one empty path, the root, and finds the commands through completion instead of a
  // table, so a new command is covered without a change here. The root itself has no "Get help
  // with" line to check.
  for (std::vector<Args> pending = {{}}; !pending.empty();) {
    Args path = std::move(pending.back());
    pending.pop_back();
    const std::string words = text::Join(path, " ");
    if (!path.empty()) {
      EXPECT_THAT(Sh(fmt::format("qx {} --help", words)).Out, HasSubstr(fmt::format("Get help with {}.", words)));
    }
    // Unlike the walk above, this one does not stop at "completion", so the shells offered there
    // are asked for their help too.
    for (const std::string& line : text::Lines(Sh(fmt::format("qx __complete {} :", words)).Out)) {
      const auto [name, description, found] = text::Cut(line, "\t");
      EXPECT_THAT(description, Not(IsEmpty())) << words << " " << name;
      // The inner emplace_back copies the path and returns the copy, to which the name is added.
      // The path itself must stay as it is for the next name.
      pending.emplace_back(path).emplace_back(name);
    }
  }
}

TEST_F(Framework, AWrongInvocationIsFollowedByTheUsage) {
  // The arguments and a part of the error. Where the text runs on into "Usage:", it also pins that
  // the usage comes right after the message and belongs to the deepest command that was
  // recognised.
  const std::pair<Args, std::string> cases[] = {
      {{"nope"}, "unknown command \"nope\" for \"qx\"\nUsage:  qx [command]"},
      {{"request"}, "unknown command \"request\""},
      {{"account", "nope"}, "for \"qx account\"\nUsage:  qx account [command]"},
      {{"whoami", "--nope"}, "unknown flag: --nope\nUsage:  qx whoami [flags]"},
      {{"whoami", "--format=csv"}, "Value must be one of 'human-readable,json'\nUsage:"},
      {{"completion"}, "expected at least 1 arguments but got 0 instead\nUsage:  qx completion <shell> [flags]"},
  };
  for (const auto& [args, message] : cases) {
    const Outcome outcome = Qx(args);
    EXPECT_TRUE(Failed(outcome, message));
    EXPECT_EQ(outcome.Code, 1);
    // The usage goes to stderr with the error, so a script that reads stdout gets nothing it could
    // take for a result.
    EXPECT_EQ(outcome.Out, "");
    EXPECT_THAT(outcome.Err, ContainsRegex("^\\[ERROR\\] [0-9]{4}/[0-9]{2}/[0-9]{2} [0-9:]{8} "));
  }
  // Shell names are matched by case: "Bash" is refused with the list of those that are known.
  EXPECT_THAT(Qx({"completion", "Bash"}).Err, EndsWith("'fish', or 'powershell'.\n"));
  // Each write to /dev/full fails for lack of space, so a command that ignored the result of its
  // output would exit with 0 here.
  EXPECT_TRUE(Failed(Sh("qx --version >/dev/full"), "no space left"));
}

TEST_F(Framework, TheKindOfAServiceErrorIsTheExitCode) {
  SignIn();
  // The status that the service answers, a part of the message and the exit code. Codes are
  // shared: 445 and 500 both give 9, while 429 gives the general 1.
  const std::tuple<int, std::string, int> cases[] = {
      {400, "(400) Bad Request", 8},
      {401, "You are not currently signed in.", 7},
      {403, "(403) Forbidden", 6},
      {404, "(404) Not Found", 4},
      {409, "(409) Conflict", 3},
      {445, "(445) This version of Torvane CLI is outdated.", 9},
      {500, "(500) Internal Server Error", 9},
      {429, "Try again in", 1},
  };
  for (const auto& [status, message, code] : cases) {
    HTTP().Inject({.Route = "GET /api/v3/account", .Reply = {.Status = status, .Body = "{}"}});
    const Outcome outcome = Qx({"account", "get"});
    EXPECT_TRUE(Failed(outcome, message));
    EXPECT_EQ(outcome.Code, code) << message;
  }
  // The item create below must meet the service's own answers, not the last injected status.
  HTTP().ClearFaults();
  // A template that cannot become an item is a logic error.
  Root.Write("home/soon.json", R"({"category": "LOGIN", "fields": [{"type": "DATE", "value": "soon"}]})");
  const Outcome parsed = Qx({"item", "create", "--vault", "Shared", "--template", "soon.json"});
  EXPECT_TRUE(Failed(parsed, "Unable to parse Item: values for field type date must be"));
  EXPECT_EQ(parsed.Code, 5);
}

TEST_F(Framework, OneConnectionServesACommandAndABrokenReplyFailsIt) {
  SignIn();
  // Signing in made requests of its own, from other processes with other connections, which would
  // break the comparison below.
  HTTP().ForgetRequests();
  Ok({"account", "get"});
  const std::vector<sandbox::Request> requests = HTTP().Requests();
  // With a single request the comparison would hold trivially, and with none front() would have
  // nothing to return.
  ASSERT_GT(requests.size(), 1);
  for (const sandbox::Request& request : requests) EXPECT_EQ(request.Connection, requests.front().Connection);

  using sandbox::Fault;
  for (const Fault::Kind kind : {Fault::kTruncate, Fault::kCorrupt, Fault::kHangUp, Fault::kAnswer}) {
    // The fault is repeated without end, so a retry meets it again and cannot turn the failure
    // into a success. The body matters for kAnswer, where the reply arrives whole but is not JSON.
    HTTP().Inject({.Route = "GET /api/v3/account", .Does = kind, .Reply = {.Body = "<html>"}, .Times = Fault::kAlways});
    const Outcome outcome = Qx({"account", "get"});
    EXPECT_TRUE(Failed(outcome, "[ERROR] ")) << kind;
    // A reply that breaks off must not leave a part of the result on stdout.
    EXPECT_EQ(outcome.Out, "");
    HTTP().ClearFaults();
  }
}

TEST_F(Framework, GlobalFlagsFallBackOnTheEnvironment) {
  // The variable's value is read without regard to case.
  EXPECT_EQ(Sh("QX_FORMAT=JSON qx account list").Out, "[]\n");
  // An unknown format in the variable is ignored, and the human-readable form of an empty list is
  // no output at all. The same value given to the flag is an error, as the test of wrong
  // invocations shows.
  EXPECT_EQ(Sh("QX_FORMAT=csv qx account list").Out, "");
  EXPECT_EQ(Sh("QX_FORMAT=json qx --format human-readable account list").Out, "");
  // Both the variable and the flag name a directory, and the flag wins.
  EXPECT_EQ(Sh("QX_CONFIG_DIR=~/a qx account list --config ~/b").Err,
            fmt::format("Using configuration at non-standard location \"{}/b\"\n", Home));
  // The log names the command by its full path although aliases were typed.
  EXPECT_THAT(
      Sh("QX_DEBUG=on qx accounts ls").Err,
      ContainsRegex("DEBUG \\| running qx account list\n.*requests=0 total_request_time=0ms\n.*command complete"));
  // The two bytes are the character 日 in Shift JIS. The argument is decoded before it is used, so
  // the message shows it in UTF-8.
  EXPECT_TRUE(Failed(Qx({"account", "forget", "--encoding=sjis", "\x93\xfa"}), "an account called \"日\"."));
  EXPECT_TRUE(Failed(Qx({"account", "list", "--encoding=utf-7"}), "utf-7 is not a supported character-encoding"));
  // The two variables count as soon as they are set, even to nothing. Commands that cannot work in
  // that mode are refused, again by their full name.
  EXPECT_TRUE(Failed(Sh("QX_CONNECT_HOST= QX_CONNECT_TOKEN= qx accounts ls"),
                     "\"qx account list\" doesn't work with Zivizer."));
  EXPECT_TRUE(Failed(Sh("QX_CONNECT_HOST= QX_CONNECT_TOKEN= qx help"), "\"qx help\" doesn't work with Zivizer."));
  // Getting an item is allowed in this mode. The command may fail for other reasons here, so only
  // the absence of the refusal is checked.
  EXPECT_THAT(Sh("QX_CONNECT_HOST= QX_CONNECT_TOKEN= qx items get x").Err, Not(HasSubstr("doesn't work with Zivizer")));
}

TEST_F(Framework, VariablesGiveTheDefaultsOfCommandFlags) {
  SignIn();
  // Matches a time such as 2024-01-02T03:04:05Z, which the default form does not have.
  const auto iso = ContainsRegex("Created: +20[0-9-]+T[0-9:]+Z\n");
  EXPECT_THAT(Sh("qx vault get Production").Out, Not(iso));
  EXPECT_THAT(Sh("QX_ISO_TIMESTAMPS=Yes qx vault get Production").Out, iso);
  EXPECT_THAT(Sh("QX_ISO_TIMESTAMPS=yes qx vault get Production --iso-timestamps=false").Out, Not(iso));
  // A value that is neither yes nor no leaves the default in place instead of failing the command.
  EXPECT_THAT(Sh("QX_ISO_TIMESTAMPS=maybe qx vault get Production").Out, Not(iso));

  Ok({"item", "create", "--category=password", "--vault=Shared", "--title=Old"});
  // Archiving keeps the item but hides it from lists and lookups, which gives the variable below
  // something to reveal.
  Ok({"item", "delete", "Old", "--archive"});
  EXPECT_THAT(Ok({"item", "list", "--vault=Shared"}), Not(HasSubstr("Old")));
  Env["QX_INCLUDE_ARCHIVE"] = "on";
  EXPECT_THAT(Ok({"item", "list", "--vault=Shared"}), HasSubstr("Old"));
  // The variable also works for the lookup by title, not only for lists: without it the same
  // command fails, as the last check shows.
  EXPECT_EQ(Json({"item", "get", "Old"})["state"], "ARCHIVED");
  EXPECT_THAT(Ok({"item", "list", "--vault=Shared", "--include-archive=false"}), Not(HasSubstr("Old")));
  Env["QX_INCLUDE_ARCHIVE"] = "off";
  EXPECT_TRUE(Failed(Qx({"item", "get", "Old"}), "isn't an item"));
}

TEST_F(Framework, ColoursJSONOnlyOnAWillingTerminal) {
  SignIn();
  // A script and whether its output has colours. An empty QX_NO_COLOR or NO_COLOR turns them off,
  // while QX_NO_COLOR=FALSE leaves them on. In the last case qx writes to a pipe although the
  // script runs on a terminal.
  const std::pair<const char*, bool> cases[] = {
      {"qx whoami", true},
      {"QX_NO_COLOR=FALSE qx whoami", true},
      {"QX_NO_COLOR= qx whoami", false},
      {"NO_COLOR= qx whoami", false},
      {"TERM=DUMB qx whoami", false},
      {"qx whoami --no-color", false},
      {"qx whoami | cat", false},
  };
  Env["QX_FORMAT"] = "json";
  for (const auto& [script, coloured] : cases) {
    Terminal terminal(CommandOf({"bash", "-c", script}));
    EXPECT_TRUE(terminal.Wait().Success());
    // Looks for the start of a terminal control sequence, whichever colour follows.
    EXPECT_EQ(text::Contains(terminal.Transcript(), "\x1b["), coloured) << script;
  }
}

TEST_F(Framework, AlignsWideCharactersOnATerminalAsInAPipe) {
  SignIn();
  // The first title has five characters of two columns each. The second has a combining accent,
  // which takes no column, an escape character and an emoji, which takes two.
  for (const char* title : {"日本語の鍵", "e\u0301\x1b[31m🔑"}) {
    Ok({"item", "create", "--category=login", "--vault=Shared", "--title", title});
  }
  // The second column starts at the same place in each row: TITLE is 5 columns and 13 spaces, the
  // first title 10 and 8, and the second 7 and 11, each 18 in all. The escape character is
  // dropped, so its "[31m" is plain text that takes four columns.
  const std::string table = Ok({"item", "list", "--vault=Shared", "--iso-timestamps"});
  EXPECT_THAT(table, HasSubstr("TITLE             VAULT "));
  EXPECT_THAT(table, HasSubstr("日本語の鍵        Shared "));
  EXPECT_THAT(table, HasSubstr("e\u0301[31m🔑           Shared "));

  Terminal terminal(CommandOf({"qx", "item", "list", "--vault=Shared", "--iso-timestamps"}));
  EXPECT_TRUE(terminal.Wait().Success());
  EXPECT_EQ(terminal.Transcript(), table);
}

TEST_F(Framework, AClosedStreamNeverBecomesAConnection) {
  SignIn();
  // A new descriptor gets the lowest free number, so with stdout closed a socket could become
  // descriptor 1 and the password would be written into it. The command has to fail instead. The
  // second script also closes stdin and goes without the cache.
  for (const char* script : {"qx read qx://Production/Database/password >&-",
                             "qx read qx://Production/Database/password --cache=false <&- >&-"}) {
    EXPECT_TRUE(Failed(Sh(script), "bad file descriptor")) << script;
  }
  // With stdin and stderr closed the result still has somewhere to go, and the debug log must
  // neither fail the command nor end up in stdout.
  EXPECT_EQ(Sh("qx read qx://Production/Database/password --debug <&- 2>&-").Out, "db-s3cret\n");
}

TEST_F(Framework, WritesAProfileThatPprofReads) {
  if (kSanitized) GTEST_SKIP() << "pprof takes minutes over the symbols of a checked build";
  // The variable counts although it is empty. The profile goes into ~/.qx, which does not exist
  // yet, so it cannot be created.
  Env["QX_PROFILE"] = "";
  EXPECT_TRUE(Failed(Qx({"--version"}), "could not create CPU profile: "));
  // Taken out again so that signing in is not profiled. It is set once more just before the
  // command whose profile is read.
  Env.erase("QX_PROFILE");
  MUST(os::Mkdir(Home + "/.qx"));
  SignIn();
  Env["QX_PROFILE"] = "";
  // The kernel counts CPU time in whole ticks, of which a sign-in may use none; a 3072-bit key takes scores.
  EXPECT_THAT(Ok({"item", "create", "--category=ssh", "--ssh-generate-key=rsa3072", "--vault=Shared", "--title=Key"}),
              EndsWith("cleaning up...\n"));
  // The path of the program lets pprof look up its symbols. The listing of the file is there to be
  // shown when the check fails.
  const Outcome report = Sh("ls -l ~/.qx/cpu.prof; google-pprof --text \"$(command -v qx)\" ~/.qx/cpu.prof");
  // The total must not start with 0: a readable profile without samples would be no proof.
  EXPECT_THAT(report.Out, ContainsRegex("Total: [1-9]")) << report;
}

// Each line is typed up to a Tab, and must come out as its completed form.
void expectCompletions(Terminal& shell) {
  const std::pair<const char*, const char*> cases[] = {
      {"qx whoa", "qx whoami"},
      {"qx --account 'a b' accounts forg", "qx --account 'a b' accounts forget"},
      {"qx --format=json account add --short", "qx --format=json account add --shorthand"},
      {"qx whoami --format j", "qx whoami --format json"},
      {"qx whoami --format=hu", "qx whoami --format=human-readable"},
      {"qx whoami --config some-d", "qx whoami --config some-directory"},
  };
  for (const auto& [typed, completed] : cases) {
    // Ctrl-A, to have the line printed instead of run.
    shell.Send(fmt::format("{}\t\x01printf '<%s>' \r", typed));
    // The quoted argument is one word with a space in it, so it becomes a_b while the line is
    // split at spaces and is turned back afterwards. For the second case this gives
    // "qx><--account><a b><accounts><forget", as printf shows the words.
    const std::string words = text::Join(text::Fields(text::ReplaceAll(completed, "'a b'", "a_b")), "><");
    // The closing bracket is left out of what is expected, so a slash that the shell adds after
    // some-directory does no harm.
    shell.Expect("<" + text::ReplaceAll(words, "a_b", "a b"));
    // The next line may be typed only once the prompt is back, or its keys would mix with the
    // output of this one.
    shell.Expect("ready:");
  }
}

TEST_F(Framework, CompletesInBash) {
  MUST(os::Mkdir(Home + "/some-directory"));
  // The prompt is a fixed word for the test to wait for, and it appears only after the completion
  // script has been loaded.
  Root.Write("home/.bashrc", "PS1=ready:; source <(qx completion bash)");
  Terminal bash(CommandOf({"bash", "--rcfile", Home + "/.bashrc", "-i"}));
  bash.Expect("ready:");
  expectCompletions(bash);
}

TEST_F(Framework, CompletesInZsh) {
  MUST(os::Mkdir(Home + "/some-directory"));
  // The Emacs key bindings are asked for because expectCompletions relies on Ctrl-A to go to the
  // start of the line, which zsh's vi mode does not do. The options of compinit keep it from
  // asking questions and from writing a dump file.
  Root.Write("home/.zshrc", R"sh(PS1=ready:; bindkey -e; autoload -U compinit; compinit -uD
eval "$(qx completion zsh)"; compdef _qx qx)sh");
  // With -d zsh skips the start-up files of the whole system except /etc/zshenv, so they cannot
  // change the prompt or the keys.
  Terminal zsh(CommandOf({"zsh", "-d", "-i"}));
  zsh.Expect("ready:");
  expectCompletions(zsh);
}

TEST_F(Framework, CompletesInFish) {
  MUST(os::Mkdir(Home + "/some-directory"));
  // Fish can print the candidates for a line without a terminal, so here the list itself is
  // compared, with each description after a tab.
  const auto complete = [&](std::string_view line) {
    return Sh(fmt::format("fish --no-config -c 'qx completion fish | source; complete -C \"{}\"'", line)).Out;
  };
  EXPECT_EQ(complete("qx --account x accounts forg"), "forget\tRemove a Torvane account from this device\n");
  EXPECT_THAT(complete("qx account add --short"), StartsWith("--shorthand\tSet a custom"));
  EXPECT_EQ(complete("qx whoami --format "), "human-readable\njson\n");
  EXPECT_THAT(complete("qx whoami --config some-d"), StartsWith("some-directory/"));
}

// A command asks for keysets when it cannot take them from the daemon's cache, so these requests
// tell whether, and how often, a session was built afresh.
bool asksForKeysets(const sandbox::Request& request) { return text::Contains(request.Target.Path, "keysets"); }

class PipedInput : public QxTest {
 protected:
  void SetUp() override { SignIn(); }
};

TEST_F(PipedInput, RunsEachElementUntilOneFails) {
  // The input, the usernames printed before the end or the failure, and a part of the error. A
  // case without a Failure must succeed.
  const struct {
    const char* Input;
    const char* Usernames;
    const char* Failure = "";
  } cases[] = {
      {R"([{"id": "Database", "vault": {"name": "Production"}}, {"id": "Mail"}])", "app\nada\n"},
      {R"({"id": "Mail"}{"id": "Website"})", "ada\nadmin\n"},
      {"Mail\n\n  Website", "ada\nadmin\n"},
      {R"([{"id": "Mail"}, {"id": "Nope"}, {"id": "Mail"}])", "ada\n", "unable to process element 2: \"Nope\" isn't"},
      {"Mail\n\nNope\nMail\n", "ada\n", "unable to process line 3: \"Nope\" isn't"},
      {R"({"id": "Mail"} {"title": "x"})", "ada\nada\n"},
      {R"([{"id": "Mail"})", "ada\n", "the JSON array ends before its closing bracket"},
      {R"({"id": "Mail", "vault": 1})", "", "cannot read JSON number"},
  };
  for (const auto& [input, usernames, failure] : cases) {
    const Outcome outcome = Qx({"item", "get", "-", "--fields=username"}, input);
    EXPECT_EQ(outcome.Out, usernames) << input;
    EXPECT_EQ(outcome.Code, *failure == '\0' ? 0 : 1) << input;
    EXPECT_THAT(outcome.Err, HasSubstr(failure)) << input;
  }
  // An item named on the command line is used as it is, and the piped line is not read in its
  // place.
  EXPECT_EQ(Ok({"item", "get", "Website", "--fields=username"}, "Mail\n"), "admin\n");
  // Without "-", a regular file as stdin is not taken for a list of elements, so the command lacks
  // its argument.
  EXPECT_TRUE(Failed(Sh("echo Mail >names; qx item get <names"), "Usage:"));
}

// An element without a key runs with the value that the element before it gave, not with the command line's.
TEST_F(PipedInput, AnElementKeepsWhatTheOneBeforeGaveForTheKeysThatItLacks) {
  const std::string owner = Box().Owner.Email;
  const struct {
    std::vector<std::string> Line;
    std::string Input;
    std::string Key;
    std::vector<std::string> Wanted;
  } cases[] = {
      {{"vault", "get"}, R"([{"id":"Production"},{"name":"other"}])", "name", {"Production", "Production"}},
      {{"vault", "get", "-"}, R"({"id":"Shared"} {})", "name", {"Shared", "Shared"}},
      {{"user", "get"}, fmt::format(R"([{{"id":"{}"}},{{}}])", owner), "email", {owner, owner}},
      {{"item", "get"}, R"([{"id":"Mail"},{"vault":{}}])", "title", {"Mail", "Mail"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.Line;
    args.insert(args.end(), {"--format", "json"});
    const Outcome outcome = Qx(args, c.Input);
    EXPECT_EQ(outcome.Code, 0) << c.Input << outcome;
    // Each run prints a JSON object of its own, one after the other, which is not one JSON
    // document. The stream splits them so that each can be parsed alone.
    io::StringReader source(outcome.Out);
    io::BufferedReader printed(source);
    json::Stream objects(printed);
    std::vector<std::string> seen;
    while (const auto object = MUST(objects.Next())) seen.push_back(MUST(json::Parse(*object))[c.Key].String());
    EXPECT_EQ(seen, c.Wanted) << c.Input;
  }
}

// Each command that names its object by a key runs a second element that lacks the key on the first one's object, and
// so prints it twice, in an array or a stream.
TEST_F(PipedInput, EachCommandRunsAnElementWithoutItsKeyOnTheObjectBeforeIt) {
  const struct {
    Args Line;
    std::string Key;
    std::string Value;
  } cases[] = {
      {{"vault", "get"}, "id", "Production"},
      {{"vault", "group", "list", "-"}, "id", "Production"},
      {{"item", "get"}, "id", "Mail"},
      {{"item", "template", "get"}, "name", "Login"},
      {{"user", "get", "-"}, "id", Box().Owner.Email},
      {{"group", "get"}, "id", Box().Owners.UUID},
  };
  for (const auto& c : cases) {
    const std::string element = json::Encode(json::Object{{c.Key, c.Value}});
    // The same two elements, first as an array such as [{"id":"Mail"},{}] and then as separate
    // objects on two lines.
    for (const std::string& input : {"[" + element + ",{}]", element + "\n{}\n"}) {
      Args args = c.Line;
      args.insert(args.end(), {"--format", "json"});
      const Outcome outcome = Qx(args, input);
      EXPECT_EQ(outcome.Code, 0) << text::Join(c.Line, " ") << " < " << input << outcome;
      io::StringReader source(outcome.Out);
      io::BufferedReader printed(source);
      json::Stream values(printed);
      std::vector<json::Value> seen;
      while (const auto value = MUST(values.Next())) seen.push_back(MUST(json::Parse(*value)));
      // Compares the whole values, so it also holds for a command that prints a list for each
      // element.
      EXPECT_TRUE(seen.size() == 2 && seen[0] == seen[1]) << text::Join(c.Line, " ") << " < " << input << outcome;
    }
  }
}

TEST_F(PipedInput, IsBoundedAndQuotedOnlyInPart) {
  // The scripts that read /dev/zero without head never end, so the limit has to stop the command
  // while it reads. 16777216 is 16 times 1048576, or 16 MiB. The 10000000 bytes of the fourth case
  // are below it, so that name is looked up and just not found.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({ printf '{"title":"'; tr '\0' a </dev/zero; } | qx item create --vault Production)",
       "the JSON value is larger than 16777216 bytes"},
      {R"({ printf '[{"title":"'; tr '\0' a </dev/zero; } | qx item create --vault Production)",
       "the JSON value is larger than 16777216 bytes"},
      {R"(tr '\0' a </dev/zero | qx item get -)", "the line is longer than 16777216 bytes"},
      {R"(head -c 10000000 /dev/zero | tr '\0' a | qx item get -)", R"(isn't an item)"},
      {R"(qx item create --template /dev/zero)", "/dev/zero is larger than 16 MiB"},
  };
  for (const auto& [script, message] : cases) {
    const Outcome outcome = Sh(script);
    EXPECT_TRUE(Failed(outcome, message)) << script;
    // The error must not repeat the megabytes of input that caused it.
    EXPECT_LT(outcome.Err.size(), 1000U) << script;
  }
  // A long name is quoted up to its 200th character, with dots after the closing quote.
  EXPECT_THAT(Sh(R"(head -c 10000000 /dev/zero | tr '\0' a | qx item get -)").Err,
              HasSubstr("\"" + std::string(200, 'a') + "\"... isn't an item"));
}

TEST_F(PipedInput, AllElementsShareOneSession) {
  for (const auto& [noun, line] : {std::pair{"vault", "Shared\n"}, {"group", "Owners\n"}, {"item", "Mail\n"}}) {
    HTTP().ForgetRequests();
    // Without the cache the daemon cannot answer for a second session, so three sessions would
    // show as three requests for the keysets.
    Ok({noun, "get", "--cache=false"}, text::Repeat(line, 3));
    EXPECT_EQ(std::ranges::count_if(HTTP().Requests(), asksForKeysets), 1) << noun;
  }
  // Each session would hold a connection to the daemon until the process ends.
  const Outcome many = Sh("ulimit -n 32; qx item get --fields=username --debug", text::Repeat("Mail\n", 50));
  // Fifty elements with at most 32 open descriptors: a connection for each element would run out
  // before the end.
  EXPECT_EQ(many.Out, text::Repeat("ada\n", 50));
  EXPECT_EQ(text::Count(many.Err, "successfully initialized cache"), 1);
}

TEST_F(PipedInput, AnswersAtOnceAndAsksOnTheTerminal) {
  // The second name is written only when the user has seen the first answer.
  Terminal streaming(
      CommandOf({"bash", "-c", "{ echo Shared; read -r; echo Production; } | qx vault get --format=json"}));
  // The script is blocked in read until the test sends a line, so this text can only arrive if the
  // first answer is written before the second name is read.
  streaming.Expect("\x1b[32m\"Shared\"");
  streaming.SendLine("");
  streaming.Expect("\x1b[32m\"Production\"");
  EXPECT_TRUE(streaming.Wait().Success());

  // The first template creates t.json and the second finds it there. Stdin is the pipe with the
  // names, so the question has to be answered through the terminal.
  Terminal asking(CommandOf({"bash", "-c", "printf '%s\\n' login server | qx item template get -o t.json"}));
  asking.Expect("already exists, overwrite it? [Y/n] ");
  asking.SendLine("y");
  EXPECT_TRUE(asking.Wait().Success());
  EXPECT_THAT(MUST(os::ReadFile(Home + "/t.json")), HasSubstr("SERVER"));
}

class Daemon : public QxTest {
 protected:
  // The daemons of this test's user, once no half-started one is left.
  std::vector<pid_t> Running() const {
    std::vector<pid_t> ids;
    // Looks every 20 ms until there is one process and a socket. After 20 seconds it returns what
    // it saw last, which can be none or several, so callers check the number themselves.
    for (const time::Stopwatch waiting; waiting.Elapsed() < 20s; time::SystemClock().Sleep(20ms)) {
      // Looked at first: a daemon that listens by the time /proc is listed is in the list, so the one found is not
      // its starter, which ends at once.
      const bool listening = os::Exists(Root / "run/qx-daemon.sock");
      ids = Processes();
      if (ids.size() == 1 && listening) break;
    }
    return ids;
  }

  // The daemons and their starters, now.
  std::vector<pid_t> Processes() const {
    std::vector<pid_t> ids;
    for (const std::string& name : MUST(os::ReadDir("/proc"))) {
      // Entries that are not processes, and processes that ended since the listing, have nothing
      // to read and count as empty, so only process IDs reach ParseInt. The home directory tells
      // this test's daemons from those of others.
      if (text::Contains(os::ReadFile(path::Join("/proc", name, "cmdline")).value_or(""), "daemon") &&
          text::Contains(os::ReadFile(path::Join("/proc", name, "environ")).value_or(""), "HOME=" + Home)) {
        ids.push_back(static_cast<pid_t>(MUST(text::ParseInt(name))));
      }
    }
    return ids;
  }

  // Whether `account get` had to ask the service for the keysets.
  bool FetchesKeysets(std::string_view flag = "--debug=false") {
    // Forgets earlier requests first, so the answer is about this one command. Ok also makes the
    // command's success a part of each call.
    HTTP().ForgetRequests();
    Ok({"account", "get", std::string(flag)});
    return std::ranges::any_of(HTTP().Requests(), asksForKeysets);
  }
};

TEST_F(Daemon, TwentyCommandsLeaveOneThatHoldsNoPipe) {
  // The output and descriptor 3 of each command lead into the pipe, and cat ends only when the
  // last holder closes it. A daemon that kept one of them would make the script hang.
  const Outcome outcome = Sh("for i in {1..20}; do qx account list & done 2>&1 3>&1 | cat");
  EXPECT_EQ(outcome.Out + outcome.Err, "");
  const std::vector<pid_t> ids = Running();
  ASSERT_THAT(ids, SizeIs(1));
  EXPECT_NE(getsid(ids[0]), ids[0]) << "a session leader could gain a terminal";
  // With a daemon running, two further ones, in the background and in the foreground, end at once
  // and say nothing.
  EXPECT_EQ(Ok({"daemon", "--background"}) + Ok({"cleanup"}), "");
  EXPECT_EQ(Running(), ids);
}

TEST_F(Daemon, HoldsNoSecretOfItsStarterAndOutlivesZivizerMode) {
  for (const char* name : {"QX_SESSION_team", "QX_SERVICE_ACCOUNT_TOKEN", "QX_SECRET_KEY", "QX_CONNECT_HOST",
                           "QX_CONNECT_TOKEN", "DATABASE_PASSWORD"}) {
    // The last name has nothing to do with qx, so it is not enough to remove the variables that qx
    // knows. The two QX_CONNECT variables also turn on the mode in which the command below is
    // refused.
    Env[name] = "hunter2";
  }
  EXPECT_TRUE(Failed(Qx({"account", "list"}), "doesn't work with Zivizer"));
  const std::vector<pid_t> ids = Running();
  ASSERT_THAT(ids, SizeIs(1));
  EXPECT_FALSE(text::Contains(MUST(os::ReadFile(fmt::format("/proc/{}/environ", ids[0]))), "hunter2"));
  // A second command finds the daemon still there and does not start another.
  EXPECT_FALSE(text::Contains(Qx({"account", "list", "--debug"}).Err, "daemon process spawned"));
}

TEST_F(Daemon, TakesARelativePathAsItsStarterDoes) {
  // The path is relative to the home directory in which the command runs. A daemon that changed
  // its directory before using it would put the socket elsewhere.
  Env["XDG_RUNTIME_DIR"] = "../run";
  Ok({"account", "list"});
  EXPECT_THAT(Running(), SizeIs(1));
  EXPECT_TRUE(os::Exists(Root / "run/qx-daemon.sock"));
}

TEST_F(Daemon, OneThatCannotStartIsReportedOnceAndTheCommandGoesOn) {
  Env["XDG_RUNTIME_DIR"] = Home + "/missing";
  const std::string cause = fmt::format("open {}/missing/qx-daemon.pid: no such file or directory\n", Home);
  const Outcome outcome = Qx({"account", "list"});
  EXPECT_EQ(outcome.Code, 0);
  EXPECT_EQ(outcome.Err, "couldn't start daemon: " + cause);

  // A sign-in tries again once it has saved the session, and says it in its own words. Where the command does not get
  // that far, it is said as before every command, still once.
  SignIn();
  const Args add = {"account",         "add",         "--address", Box().Service.URL(), "--email",
                    Box().Owner.Email, "--shorthand", "again",     "--secret-key",      Box().Owner.SecretKey.String()};
  Args signinAdd = add;
  signinAdd.insert(signinAdd.end(), {"--signin", "--raw"});
  // The capital in Said tells who reports the failure: the sign-in after saving its session, or
  // the general start of a command. A wrong password and an add without --signin never get as far
  // as the first.
  const struct {
    Args Command;
    std::string Input;
    bool Succeeds;
    std::string Said;
  } cases[] = {
      {{"signin", "--raw"}, Box().Owner.Password, true, "Couldn't start daemon: "},
      {{"signin", "--raw"}, "wrong", false, "couldn't start daemon: "},
      {add, Box().Owner.Password, true, "couldn't start daemon: "},
      {signinAdd, Box().Owner.Password, true, "Couldn't start daemon: "},
  };
  for (const auto& [command, input, succeeds, said] : cases) {
    const Outcome outcome = Qx(command, input);
    EXPECT_EQ(outcome.Code == 0, succeeds) << command[0] << " " << input;
    EXPECT_THAT(outcome.Err, StartsWith(said + cause)) << command[0] << " " << input;
    // The words counted are common to both spellings, so a report of each kind would count as two.
    EXPECT_EQ(text::Count(outcome.Err, "start daemon"), 1) << outcome.Err;
    if (said == "Couldn't start daemon: ") {
      EXPECT_THAT(outcome.Out, SizeIs(43));
    }
  }

  // The app keeps the session that it signs in with. It listens in the runtime directory, so there the PID file is
  // what cannot be opened.
  Env["XDG_RUNTIME_DIR"] = Root / "run";
  App();
  // A directory in the place of the PID file cannot be opened as one, while the socket beside it
  // still can be made.
  ASSERT_TRUE(os::Mkdir(Root / "run/qx-daemon.pid"));
  const Outcome app = Qx({"signin", "--account", Box().Owner.UUID});
  EXPECT_EQ(app.Code, 0);
  EXPECT_EQ(app.Err, fmt::format("couldn't start daemon: open {}: not a regular file\n", Root / "run/qx-daemon.pid"));
}

// Staying, it would hold the lock for a day and keep out a daemon that could listen.
TEST_F(Daemon, ThatCannotListenEndsAndOneStartsOnceItCan) {
  const std::string socket = Root / "run/qx-daemon.sock";
  // Something that already stands at the socket's path makes listening fail with "address already
  // in use".
  ASSERT_OK(os::Mkdir(socket));
  EXPECT_EQ(Ok({"daemon", "-v"}),
            fmt::format("Starting cleanup process.\nStarting cache process.\nlisten unix {}: address already in use\n"
                        "Exit.\n",
                        socket));
  Ok({"account", "list"});
  // The daemon that the command starts comes up a moment after it returns: none may be left once none has been seen
  // for a while.
  int quiet = 0;
  // Fifteen looks in a row, 20 ms apart, must find no process, which is about 300 ms. One that
  // shows up sets the count back to 0.
  for (const time::Stopwatch waiting; quiet < 15 && waiting.Elapsed() < 5s + kSlack;) {
    quiet = Processes().empty() ? quiet + 1 : 0;
    time::SystemClock().Sleep(20ms);
  }
  EXPECT_THAT(Processes(), IsEmpty());
  EXPECT_FALSE(os::Exists(Root / "run/qx-daemon.pid"));

  ASSERT_OK(os::Remove(socket));
  Ok({"account", "list"});
  // The command does not wait for the daemon that it starts to listen.
  const auto listening = [&] {
    const Result<os::FileInfo> info = os::Lstat(socket);
    // Running accepts anything that exists at the socket's path, so the kind of file is checked
    // here.
    return Running().size() == 1 && info && info->IsSocket();
  };
  for (const time::Stopwatch starting; !listening() && starting.Elapsed() < 5s + kSlack;) {
    time::SystemClock().Sleep(20ms);
  }
  EXPECT_THAT(Running(), SizeIs(1));
  EXPECT_TRUE(MUST(os::Lstat(socket)).IsSocket());
}

TEST_F(Daemon, LeavesAfterItsTimeout) {
  // The command runs in the foreground and returns only when the daemon ends, so a timeout that
  // did not work would keep it from returning.
  EXPECT_THAT(Ok({"daemon", "-vt", "100ms"}),
              testing::AllOf(HasSubstr("Timeout set to 100ms.\n"), EndsWith("Exit.\n")));
}

TEST_F(Daemon, ServesTheNextProcessUntilAVersionChanges) {
  SignIn();
  ASSERT_THAT(Running(), SizeIs(1));
  // The first command fills the cache and the second is served from it. With --cache=false the
  // daemon is passed over although it has the keysets.
  EXPECT_TRUE(FetchesKeysets());
  EXPECT_FALSE(FetchesKeysets());
  EXPECT_TRUE(FetchesKeysets("--cache=false"));
  // Joining a group changes what the account may open, so the cached keysets are out of date. They
  // are fetched once more and then served again.
  Box().Seed.Join(Box().Seed.AddGroup("New"), Box().Owner);
  EXPECT_TRUE(FetchesKeysets());
  EXPECT_FALSE(FetchesKeysets());
}

TEST_F(Daemon, StoppedKilledOrBabblingFailsNoCommand) {
  SignIn();
  const std::vector<pid_t> ids = Running();
  ASSERT_THAT(ids, SizeIs(1));
  FetchesKeysets();
  // A stopped daemon still has its socket, where connections can be made but nothing answers, so
  // the command must give up waiting. A killed one leaves a socket that nobody listens on. The
  // stop has to come first, as a killed process cannot be stopped.
  for (const int signal : {SIGSTOP, SIGKILL}) {
    kill(ids[0], signal);
    const time::Stopwatch stopwatch;
    EXPECT_TRUE(FetchesKeysets());
    EXPECT_LT(stopwatch.Elapsed(), 10s + kSlack);
  }

  Ok({"account", "list"});
  ASSERT_THAT(Running(), SizeIs(1));
  // Sends the next command to a listener of the test's own, which answers with 10000 bytes that
  // are no valid reply.
  Env["QX_SOCK"] = Root / "babble.sock";
  os::File listener = MUST(os::ListenUnix(Env["QX_SOCK"]));
  // The limit ends the accept if the command never connects, so that the wait at the end cannot
  // last forever.
  listener.SetContext(task::Context().WithTimeout(20s));
  const task::Event answered = task::Spawn([&] {
    if (auto connection = os::Accept(listener)) Ignore(connection->Write(text::Repeat("\xff nonsense", 1000)));
  });
  EXPECT_TRUE(FetchesKeysets());
  // The task uses the listener by reference, so it has to end before the listener goes out of
  // scope.
  answered.Wait();
}

// Each declares a quarter of a GiB and sends a few bytes of it.
TEST_F(Daemon, WithAThousandHalfSentFramesStaysSmallAndServesTheNextCommand) {
  SignIn();
  const std::vector<pid_t> ids = Running();
  ASSERT_THAT(ids, SizeIs(1));
  FetchesKeysets();
  std::vector<os::File> senders;
  for (int i = 0; i < 1000; ++i) {
    // The files are kept in the vector, which holds the connections open until the test ends.
    os::File& sender = senders.emplace_back(MUST(os::DialUnix(Root / "run/qx-daemon.sock")));
    // The length is given because the text starts with zero bytes, at which a plain literal would
    // end. The first four bytes, lowest first, are 0x10000000 or 268435456, and 23 more bytes
    // follow.
    ASSERT_OK(sender.Write(std::string("\0\0\0\x10 a call that never ends", 27)));
  }
  // Holding them all, not while it is still taking them in, which a checked build can take longer than the next
  // command's patience to do.
  const std::string descriptors = fmt::format("/proc/{}/fd", ids[0]);
  const time::Stopwatch waited;
  while (MUST(os::ReadDir(descriptors)).size() < senders.size() && waited.Elapsed() < 60s) {
    std::this_thread::sleep_for(10ms);
  }
  // The answer must still come from the cache, so the half-sent frames neither block the daemon
  // nor push out what it holds.
  EXPECT_FALSE(FetchesKeysets());
  // A checked build's allocator keeps freed memory aside and its shadow costs more than the frames, so there only the
  // serving counts.
  if (kSanitized) return;
  const std::string status = MUST(os::ReadFile(fmt::format("/proc/{}/status", ids[0])));
  // Takes the number from a line such as "VmHWM:     5120 kB", the most memory that the process
  // has held at one time.
  const std::string_view peak = text::Cut(text::Cut(status, "VmHWM:").After, "kB").Before;
  // 64 << 10 is 65536 kB, or 64 MiB. Setting aside the declared length of a single frame and
  // filling it would already exceed that.
  EXPECT_LT(MUST(text::ParseInt(text::Trim(peak, " \t"))), 64 << 10) << status;
  // No thread a connection, which a limit on processes would refuse.
  const std::string_view threads = text::Cut(text::Cut(status, "Threads:").After, "\n").Before;
  EXPECT_LT(MUST(text::ParseInt(text::Trim(threads, " \t"))), 10) << status;
}

}  // namespace
}  // namespace qx::e2e
