/*
 * Drives the qx program through its plugin commands and checks what the tool, the terminal, the
 * files and the sandboxed service end up with. A test adds items first, then either runs a tool
 * and compares its outcome or opens a Terminal and answers the questions in the order in which
 * they appear. The scripted tools echo the secrets they receive, so their output shows which
 * credential arrived. PluginCommandTest deals with built-in plugins; LocalPluginTest installs
 * plugin programs in the configuration directory, uses the FAULT variable to choose how one
 * misbehaves, and checks after each test that no plugin process has survived.
 */
#include <unistd.h>

#include <functional>
#include <span>

#include "base/json/record.h"
#include "base/os/env.h"
#include "base/os/file.h"
#include "base/os/path.h"
#include "base/result/cleanup.h"
#include "base/text/strings.h"
#include "e2e/file_trace.h"
#include "e2e/plugin_fixture.h"

namespace qx::e2e {
namespace {

using sandbox::FieldOf;
using sandbox::SectionOf;
using testing::AllOf;
using testing::AnyOf;

// Part of the first question of a set-up. Where a screen must not contain it, the command has to
// stop before it asks anything.
constexpr std::string_view kLocate = "Locate your";
constexpr std::string_view kScope = "Configure when the chosen credential(s) will be used";
// Counted in transcripts to tell how often a directory scope was turned down in the home
// directory.
constexpr std::string_view kRefused = "the home directory cannot have a directory default";

// Waits for the question, and picks the first option that holds the text.
void answer(Terminal& terminal, std::string_view question, std::string_view text) {
  // Waiting comes first because keys sent too early could go to the question before. An empty text
  // sends Enter alone, which accepts the default or the option under the cursor.
  terminal.Expect(question);
  terminal.Send(fmt::format("{}{}", text, keys::kEnter));
}

void pickFromSearch(Terminal& terminal, std::string_view title) {
  // The first answer opens the search; the title then picks among the items that it found.
  answer(terminal, kLocate, "Search in");
  answer(terminal, "Expand search...", title);
}

// Waits for the command to end and gives the final screen. A wrong exit code is recorded together
// with that screen, but the test goes on, so the caller's own checks still run. Tests that count
// or look for earlier output use Transcript instead.
std::string finish(Terminal& terminal, int code = 0) {
  EXPECT_EQ(terminal.Wait().Code, code) << terminal.Screen();
  return terminal.Screen();
}

class PluginCommandTest : public PluginTest {
 protected:
  // This gh prints its token and its arguments: with the token "one" and the argument x it gives
  // gh<one>(x), and without a credential gh<>(x).
  PluginCommandTest() { InstallTool("gh", R"sh(echo "gh<$GH_TOKEN>($*)")sh"); }

  os::Command script(const std::string& text) { return CommandOf({"bash", "-c", text}); }

  // For commands that should end without an answer. No key is sent, so a question that did come up
  // would leave the command waiting.
  std::string onTerminal(const std::string& text, int code = 0) {
    Terminal terminal(script(text));
    return finish(terminal, code);
  }

  // The token is also the end of the title: addToken("one") makes an item that the search lists as
  // "GitHub one" and that gh prints as gh<one>.
  std::string addToken(std::string_view token) {
    return AddCredential(fmt::format("GitHub {}", token), {{"token", std::string(token)}});
  }

  // Reads the item from the sandbox itself and not through qx, so that a test sees what was stored
  // rather than what qx shows of it.
  sandbox::PlainItem stored(std::string_view id) { return Box().Seed.OpenItem(Box().Production, id); }

  // Empty once the runs have cleaned up. The grep then fails for want of a match, which does not
  // matter because just its output is used.
  std::string runDirectories() { return Sh("ls \"$TMPDIR\" | grep TorvaneShellPlugins").Out; }
};

// The command that init shows is run in the very shell it was shown for, followed by a call of gh
// that has to go through the alias.
TEST_F(PluginCommandTest, InitMakesTheAliasWorkInBashZshAndFish) {
  addToken("one");
  // The shown command has to survive such a path in each shell.
  for (const std::string shell : {"bash", "zsh", "fish"}) {
    SCOPED_TRACE(shell);
    Env["SHELL"] = "/usr/bin/" + shell;
    // For bash the path ends in "my $bash": unquoted it would split at the space, and inside
    // double quotes the shell would expand the dollar.
    Env["QX_CONFIG_DIR"] = Home + "/my $" + shell;
    MUST(os::MkdirAll(Home + "/.config/fish"));
    // Without a final line break, text appended as it is would continue this comment and define
    // nothing, so init has to start a new line first.
    Root.Write("home/my $" + shell + "/plugins.sh", "# no line break", 0644);

    Terminal terminal(CommandOf({"qx", "plugin", "init"}));
    answer(terminal, "Choose which CLI", "gh (GitHub");
    pickFromSearch(terminal, "GitHub one");
    answer(terminal, kScope, "global");
    finish(terminal);
    const std::string transcript = terminal.Transcript();
    // The inner Cut takes what follows the heading and its blank line, the outer one keeps this up
    // to the next line break: the one line to be pasted.
    const std::string shown(text::Cut(text::Cut(transcript, "the following command:\n\n").After, "\n").Before);

    // The two spaces in 'a  b' survive if the wrapper passes each argument on as it got it. The 1
    // on the next line shows that the alias file was sourced.
    const Outcome used = Sh(shell, shown + "\ngh repo 'a  b'\necho $QX_PLUGIN_ALIASES_SOURCED\n");
    EXPECT_EQ(used.Out, "gh<one>(repo a  b)\n1\n") << shown << used;
  }
  EXPECT_THAT(json::Encode(App().Requests("NmRequestDelegatedSession")), HasSubstr("github plugin/2450002 (linux)"));
}

TEST_F(PluginCommandTest, InitAsksAgainForAScopeThatTheHomeDirectoryCannotKeep) {
  addToken("one");
  // Walks through an import up to the first refusal. The command runs in the home directory, so
  // the answer "this directory" asks for the scope that it cannot have.
  const auto importUpTo = [](Terminal& terminal) {
    answer(terminal, kLocate, "Import");
    answer(terminal, "value of the Token:", "ghp_typed");
    answer(terminal, "Enter a name", "Imported");
    answer(terminal, "Expand vault search", "");
    answer(terminal, kScope, "this directory");
    terminal.Expect(kRefused);
  };

  // Given again and again, the answer ends in the error, before the new item is saved or anything is recorded as used.
  Terminal stubborn(CommandOf({"qx", "plugin", "init", "github cli"}));
  importUpTo(stubborn);
  answer(stubborn, kScope, "this directory");
  answer(stubborn, kScope, "this directory");
  EXPECT_THAT(finish(stubborn, 1), Not(HasSubstr("Securely saved")));
  // One refusal comes from importUpTo and one from each of the two answers after it, which makes
  // three.
  EXPECT_EQ(text::Count(stubborn.Transcript(), kRefused), 3);
  EXPECT_FALSE(os::Exists(Home + "/.qx"));
  EXPECT_FALSE(os::Exists(ConfigDir + "/plugins/used_items"));
  EXPECT_FALSE(os::Exists(ConfigDir + "/plugins.sh"));
  EXPECT_THAT(Ok({"item", "list"}), Not(HasSubstr("Imported")));

  // Another scope keeps everything typed before.
  Terminal terminal(script("qx plugin init 'github cli' && qx plugin run gh x"));
  importUpTo(terminal);
  answer(terminal, kScope, "global");
  EXPECT_THAT(finish(terminal), AllOf(HasSubstr("Securely saved"), HasSubstr("gh<ghp_typed>(x)")));
  EXPECT_EQ(text::Count(terminal.Transcript(), kRefused), 1);
  EXPECT_TRUE(os::Exists(ConfigDir + "/plugins/gh.json"));
  EXPECT_FALSE(os::Exists(Home + "/.qx"));
}

TEST_F(PluginCommandTest, AnInitThatDoesNotFinishLeavesTheAliasFileAsItWas) {
  addToken("one");
  // The file holds gh as an alias, whereas init writes a function, so the entry counts as one
  // still to be added.
  const std::string old = "export QX_PLUGIN_ALIASES_SOURCED=1\nalias gh=\"qx plugin run -- gh\"\n";
  const std::string file = Root.Write("home/.config/qx/plugins.sh", old, 0644);
  // Marks the aliases as sourced in the environment. The first init that finishes must show the
  // last step even so, since the function is new to the file.
  Env["QX_PLUGIN_ALIASES_SOURCED"] = "1";

  Terminal interrupted(CommandOf({"qx", "plugin", "init", "gh"}));
  interrupted.Expect(kLocate);
  // Ctrl-C at the first question ends init with code 1, before it has written anything to the
  // alias file.
  interrupted.Send(keys::kCtrlC);
  finish(interrupted, 1);
  EXPECT_EQ(MUST(os::ReadFile(file)), old);

  // So the next one still tells the user to source it.
  Terminal terminal(script("mkdir work && cd work && qx plugin init gh && qx plugin run gh x"));
  pickFromSearch(terminal, "GitHub one");
  answer(terminal, kScope, "this directory");
  EXPECT_THAT(finish(terminal),
              AllOf(HasSubstr("The last step is to set up an alias for gh."), Not(HasSubstr("Successfully set up")),
                    HasSubstr("Note: a function wrapper"), HasSubstr("gh<one>(x)")));
  // The old line stays, and the new text first removes an alias or a function of that name.
  // Without the unalias an interactive bash would expand the word gh while it reads gh() and fail
  // to parse the definition.
  EXPECT_EQ(MUST(os::ReadFile(file)),
            old + "unalias gh 2>/dev/null\nunset -f gh 2>/dev/null\ngh() {\n    qx plugin run -- gh \"$@\"\n}\n");
  // Unlike the profiles of UseAsDefault, one that init writes names the plugin and the credential
  // type with each credential.
  EXPECT_THAT(MUST(os::ReadFile(Home + "/work/.qx/plugins/gh.json")),
              HasSubstr("\t\t\t\"plugin\": \"github\",\n\t\t\t\"credential_type\": \"personal_access_token\",\n"));

  // With the function in the file and the variable set, the same set-up now reports success and
  // has no last step to show.
  Terminal again(script("cd work && qx plugin init gh"));
  pickFromSearch(again, "GitHub one");
  answer(again, kScope, "this directory");
  EXPECT_THAT(finish(again),
              AllOf(HasSubstr("Successfully set up authentication for GitHub CLI."), Not(HasSubstr("The last step"))));
}

// With the disk of the configuration full from each write of init there on, each file that it writes is its old content
// whole or its new, no temporary is left, and the alias file stays one that a shell can source; the next init, with
// room again, adds the alias to it.
TEST_F(PluginCommandTest, ADiskFullAtEachWriteOfInitLeavesEachFileWhole) {
  addToken("one");
  const std::string old = "export QX_PLUGIN_ALIASES_SOURCED=1\nalias aws=\"qx plugin run -- aws\"\n";
  const std::string aliases = ConfigDir + "/plugins.sh";
  const std::string profile = ConfigDir + "/plugins/gh.json";
  // Goes back to the old alias file and no profiles, so that each round starts where the traced
  // run started and its writes can be numbered alike.
  const auto reset = [&] {
    ASSERT_OK(os::RemoveAll(ConfigDir + "/plugins"));
    Root.Write("home/.config/qx/plugins.sh", old, 0644);
  };
  // The text goes in front of qx on the command line: a strace call, assignments to the
  // environment or nothing. The exit code is returned unchecked, since the traced run has to
  // succeed and the ones with a full disk have to fail.
  const auto init = [&](std::string_view before) {
    Terminal terminal(script(fmt::format("{} qx plugin init gh", before)));
    pickFromSearch(terminal, "GitHub one");
    answer(terminal, kScope, "global");
    return terminal.Wait().Code;
  };
  // The option -n parses the file without running it, and both shells must accept it; the result
  // is 0 just then.
  const auto sourceable = [&] { return Sh(fmt::format("bash -n {0} && sh -n {0}", text::ShellQuote(aliases))).Code; };

  reset();
  const std::string trace = Root / "trace";
  // A run with room on the disk, traced to learn which files init writes and how often. Detaching
  // at execve lets go of processes that turn into another program, so that their calls stay out of
  // the trace.
  ASSERT_EQ(init(fmt::format("strace -f -y --detach-on=execve -o {} -e trace=%file,write,fsync,fdatasync", trace)), 0);
  const std::string added = MUST(os::ReadFile(aliases));
  ASSERT_THAT(added, AllOf(StartsWith(old), EndsWith("gh() {\n    qx plugin run -- gh \"$@\"\n}\n")));
  const FileTrace traced(MUST(os::ReadFile(trace)), Home);
  // A superset is enough because init may place further files besides these two.
  EXPECT_THAT(traced.Placed(), testing::IsSupersetOf({aliases, profile}));
  EXPECT_THAT(traced.Unsynced(), IsEmpty());
  const int writes = traced.Writes(ConfigDir + "/");
  // The alias file and the profile need a write each. Without this check a trace in which nothing
  // matched would leave the loop without a single round, and the test would pass.
  ASSERT_GE(writes, 2);

  for (int nth = 1; nth <= writes; ++nth) {
    SCOPED_TRACE(fmt::format("the disk full at write {} of {}", nth, writes));
    reset();
    // Writes below FULL_IN are counted from 1: with FULL_AT_WRITE=2 the first one succeeds and
    // those from the second on find no room. Init has to report this by its exit code.
    EXPECT_NE(init(fmt::format("FULL_AT_WRITE={} FULL_IN={} {}", nth, text::ShellQuote(ConfigDir), FaultPreload())), 0);
    // Which of the two it is depends on how far the round got, so either is accepted, but not a
    // mixture.
    EXPECT_THAT(MUST(os::ReadFile(aliases)), AnyOf(old, added));
    EXPECT_EQ(sourceable(), 0);
    // The profile may be missing if the disk filled up before it was placed. If it is there, it
    // has to be complete JSON.
    if (const Result<std::string> written = os::ReadFile(profile)) {
      EXPECT_OK(json::Parse(*written)) << *written;
    }
    for (const std::string& directory : {ConfigDir, ConfigDir + "/plugins"}) {
      // A directory that cannot be read, for instance because init had not made it yet, counts as
      // empty.
      for (const std::string& name : os::ReadDir(directory).value_or({})) {
        EXPECT_FALSE(text::Contains(name, ".tmp-") || name.starts_with(".qx-partial")) << directory << "/" << name;
      }
    }
    // There is no reset before this run: init has to start from whatever the failed one left, and
    // still arrive at the same bytes as the traced run.
    ASSERT_EQ(init(""), 0);
    EXPECT_EQ(MUST(os::ReadFile(aliases)), added);
  }
}

// Though the file is written last, one that cannot take the alias stops the set-up before its first question: one
// that cannot be read, and one that can be read but not written.
TEST_F(PluginCommandTest, AnAliasFileThatCannotTakeTheAliasStopsInitBeforeAnyQuestion) {
  addToken("one");
  const std::string file = ConfigDir + "/plugins.sh";
  // A directory in the file's place cannot be read as a file by any user, root included, so this
  // half of the test needs no special rights.
  ASSERT_OK(os::MkdirAll(file));
  EXPECT_THAT(onTerminal("qx plugin init gh", 1), AllOf(HasSubstr("plugins.sh"), Not(HasSubstr(kLocate))));
  EXPECT_FALSE(os::Exists(ConfigDir + "/plugins/gh.json"));

  ASSERT_OK(os::RemoveAll(file));
  ASSERT_EQ(Root.Write("home/.config/qx/plugins.sh", "# mine\n", 0644), file);
  // The owner may write whatever its mode, and root whatever its owner, but no one writes an immutable file.
  if (geteuid() != 0) {
    // For an ordinary user a mode without the write bit is enough to make a file that can be read
    // but not written.
    ASSERT_OK(os::Chmod(file, 0444));
  } else if (Shell(fmt::format("chattr +i {} 2>/dev/null && echo set || true", text::ShellQuote(file))).empty()) {
    GTEST_SKIP() << "running as root on a file system where chattr +i cannot be set, nothing keeps a file unwritten";
  }
  // Takes the immutable mark off when the test ends, however it ends, because an immutable file
  // cannot be deleted with the rest of the home directory. Where the mark was not set, a failure
  // of chattr is ignored.
  const Cleanup writable([&] { Shell(fmt::format("chattr -i {} 2>/dev/null || true", text::ShellQuote(file))); });
  // Linux answers a write to an immutable file with EPERM and one against the mode with EACCES,
  // hence the two wordings.
  EXPECT_THAT(
      onTerminal("qx plugin init gh", 1),
      AllOf(HasSubstr("plugins.sh"), AnyOf(HasSubstr("operation not permitted"), HasSubstr("permission denied")),
            Not(HasSubstr(kLocate))));
  EXPECT_FALSE(os::Exists(ConfigDir + "/plugins/gh.json"));
  EXPECT_EQ(MUST(os::ReadFile(file)), "# mine\n");
}

// A pipe, a device and a link in the alias file's place are refused before the first question by init, which names the
// cause, and by inspect as a file that is not there; nothing waits: the pipe would have held both in their open, the
// device filled the memory. The link would have been refused by the closing instructions, once the profile was saved.
TEST_F(PluginCommandTest, AnAliasFileThatIsNoRegularFileOfOursIsRefusedAtOnce) {
  addToken("one");
  const std::string file = ConfigDir + "/plugins.sh";
  const std::string target = Root.Write("elsewhere/aliases", "# mine\n", 0644);
  ASSERT_OK(os::MkdirAll(ConfigDir));
  // Make puts one kind of thing where the alias file belongs and tells whether that worked; Reason
  // is the cause that init has to name.
  const struct {
    std::string_view Name;
    std::function<bool()> Make;
    std::string_view Reason;
  } cases[] = {
      {"a pipe", [&] { return os::Mkfifo(file, 0644).ok(); }, "because it's not a regular file"},
      {"a link to a device", [&] { return symlink("/dev/zero", file.c_str()) == 0; }, "because it's a symbolic link"},
      {"a link to a file", [&] { return symlink(target.c_str(), file.c_str()) == 0; }, "because it's a symbolic link"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.Name);
    // Clears away what the case before left, since neither mkfifo nor symlink replaces an existing
    // name.
    ASSERT_OK(os::RemoveAll(file));
    ASSERT_TRUE(each.Make());
    // As the terminal wraps it.
    const auto onLine = [&](const std::string& text) { return text::ReplaceAll(onTerminal(text, 1), "\n", ""); };
    // A command that hangs is ended by timeout with code 124, which differs from the expected 1
    // and so fails the test instead of blocking it.
    EXPECT_THAT(onLine("timeout 20 qx plugin init gh"),
                AllOf(HasSubstr(Quote(file)), HasSubstr(each.Reason), Not(HasSubstr(kLocate))));
    EXPECT_THAT(onLine("timeout 20 qx plugin inspect gh"),
                HasSubstr("No plugin aliases have been set-up yet. Run 'qx plugin init gh' to configure an alias."));
    EXPECT_FALSE(os::Exists(ConfigDir + "/plugins/gh.json"));
  }
  // The links were refused rather than followed, so the file at the end of one still has its old
  // content.
  EXPECT_EQ(MUST(os::ReadFile(target)), "# mine\n");
}

// A file that cannot be renamed over, such as one mounted in its place, is written in place: init does not fail once
// the profile is saved.
TEST_F(PluginCommandTest, AnAliasFileMountedInItsPlaceIsWrittenInPlace) {
  // The mount below is made without root, which takes a user namespace; where the system grants
  // none, the test is skipped.
  if (Sh("unshare -rm true").Code != 0) GTEST_SKIP() << "no user namespace with mounts here";
  addToken("one");
  const std::string file = Root.Write("home/.config/qx/plugins.sh", "", 0644);
  // The content breaks off in the middle of a function for gh. Init has to complete that entry:
  // the expected text has one whole gh() and no broken one ahead of it.
  const std::string outside =
      Root.Write("elsewhere/aliases", "# mine\nexport QX_PLUGIN_ALIASES_SOURCED=1\ngh() {\n    qx plugin", 0644);
  // The shell gets the two paths as $0 and $1, which spares them a second level of quoting. The
  // mount belongs to the namespace of this one command and goes with it.
  Terminal terminal(script(fmt::format(R"(unshare -rm sh -c 'mount --bind "$0" "$1" && exec qx plugin init gh' {} {})",
                                       text::ShellQuote(outside), text::ShellQuote(file))));
  pickFromSearch(terminal, "GitHub one");
  answer(terminal, kScope, "global");
  EXPECT_THAT(finish(terminal), HasSubstr("The last step is to set up an alias for gh."));
  EXPECT_EQ(MUST(os::ReadFile(outside)),
            "# mine\nexport QX_PLUGIN_ALIASES_SOURCED=1\ngh() {\n    qx plugin run -- gh \"$@\"\n}\n");
  // Outside the namespace the path leads to the file beneath the mount, which must still be empty:
  // the write went to the mounted file.
  EXPECT_EQ(MUST(os::ReadFile(file)), "");
  EXPECT_TRUE(os::Exists(ConfigDir + "/plugins/gh.json"));
}

// The sample Database item has the fields that the database plugins read: init takes it as it is, and renames none of
// the fields that the references to it name.
TEST_F(PluginCommandTest, InitForADatabaseTakesTheSampleItemAsItIs) {
  App();
  Terminal terminal(CommandOf({"qx", "plugin", "init", "psql"}));
  pickFromSearch(terminal, "Database");
  answer(terminal, kScope, "global");
  EXPECT_THAT(finish(terminal), AllOf(Not(HasSubstr("update the field names")), HasSubstr("set up an alias for psql")));
  // Each reference names a field of the sample item, so a rename by init would break the one that
  // uses the old name.
  EXPECT_EQ(Ok({"read", "qx://Production/Database/hostname"}), "db.acme.example\n");
  EXPECT_EQ(Ok({"read", "qx://Production/Database/host"}), "db.acme.example\n");
  EXPECT_EQ(Ok({"read", "qx://Production/Database/username"}), "app\n");
}

// The help's example sources the file that qx writes.
TEST_F(PluginCommandTest, TheHelpOfInitSourcesTheFileThatInitWrites) {
  EXPECT_THAT(Ok({"plugin", "init", "--help"}),
              HasSubstr("\techo \"source ~/.config/qx/plugins.sh\" >> ~/.bashrc && source ~/.bashrc\n\n\n"));
  EXPECT_THAT(Ok({"plugin", "init", "--help", "--config", Root / "mine"}),
              HasSubstr(fmt::format("\techo \"source {}/plugins.sh\" >>", Root / "mine")));
  // Asking for help with another configuration directory must not create that directory.
  EXPECT_FALSE(os::Exists(Root / "mine"));
}

TEST_F(PluginCommandTest, TheTerminalWinsOverDirectoriesAndTheyOverTheGlobalDefault) {
  addToken("session");
  UseAsDefault("gh", addToken("global"));
  UseAsDefault("gh", addToken("outer"), "a");
  UseAsDefault("gh", addToken("inner"), "a/b");
  // Mode 0644 lets others read the profile, which makes qx refuse it. In a/b/c the default of a/b
  // therefore applies.
  MUST(os::Chmod(UseAsDefault("gh", addToken("unsafe"), "a/b/c"), 0644));

  // The tool is asked for as GH, yet the script gh runs, so the case of the name does not matter.
  // The loop starts in the home directory, where just the global default is left to apply.
  EXPECT_EQ(Sh("for d in . a a/b/c; do (cd $d; qx plugin run -- GH x); done").Out,
            "gh<global>(x)\ngh<outer>(x)\ngh<inner>(x)\n");

  // The whole sequence shares one terminal because the first choice is bound to its session.
  // Clearing that choice brings back inner for run 2; after the two forced clears run 3 gets
  // global, so the defaults of the directories above are gone by then too.
  Terminal terminal(
      script("cd a/b/c; qx plugin init gh; qx plugin run gh 1; qx plugin inspect gh --format json; "
             "qx plugin clear gh; qx plugin run gh 2; qx plugin clear gh -f; chmod 600 .qx/plugins/*; "
             "qx plugin clear gh -f; qx plugin run gh 3; qx plugin clear gh; qx plugin clear gh --all; "
             "qx plugin clear gh"));
  pickFromSearch(terminal, "GitHub session");
  answer(terminal, kScope, "Prompt me");
  // The texts stand in the order in which the commands should print them. Within the output of
  // inspect this is also the order of precedence: session, inner, outer, global.
  for (const std::string_view next :
       {"gh<session>(1)", "Alias for \"gh\" configured", "Aliases not sourced", "current terminal session",
        "(takes precedence)", "CREDENTIAL TYPE", "GitHub Personal Access Token    GitHub session    Production",
        "/a/b\"", "GitHub inner", "/a\"", "GitHub outer", "global default", "GitHub global", "Successfully cleared!",
        "gh<inner>(2)", "permissions are too broad", "Successfully cleared!", "gh<global>(3)"}) {
    terminal.Expect(next);
  }
  // Answering No leaves the global default in place, so that the next clear, with --all, still has
  // something to remove. The last one then finds nothing.
  answer(terminal, "Clear the above credential(s)?", "No");
  terminal.Expect("default credential removal denied");
  answer(terminal, "Clear all configurations for \"GitHub CLI\"?", "Yes");
  terminal.Expect("All configurations for gh were cleared.");
  terminal.Expect("Nothing found to clear for gh.");
  finish(terminal);
  // The unsafe profile is no scope until its mode has been mended.
  EXPECT_EQ(text::Count(terminal.Transcript(), "/a/b/c\": "), 1);
}

// The item behind the default is first archived and then deleted, and a second profile gets a
// plugin that does not exist. Running or inspecting must explain each of them, and clearing must
// work regardless.
TEST_F(PluginCommandTest, AProfileThatLeadsNowhereIsExplainedAndCanBeCleared) {
  const std::string id = addToken("old");
  const std::string profile = UseAsDefault("gh", id);
  sandbox::PlainItem item = stored(id);
  item.Trashed = "Y";
  // Passing the old ID stores the changed item under it, so the profile still points at this item.
  Box().Seed.PutItem(Box().Production, item, id);
  EXPECT_TRUE(Failed(RunTool({"gh", "x"}), "\"GitHub old\" from vault \"Production\" has been archived."));

  item.Trashed = "D";
  Box().Seed.PutItem(Box().Production, item, id);
  EXPECT_TRUE(Failed(RunTool({"gh", "x"}), "To no longer use this item, run 'qx plugin clear gh'"));
  // Makes the profile of w out of the global one: the vault's ID becomes a fresh one that belongs
  // to no vault, and a plugin and a credential type are inserted ahead of vault_id.
  Root.Write(
      "home/w/.qx/plugins/gh.json",
      text::ReplaceFirst(text::ReplaceFirst(MUST(os::ReadFile(profile)), Box().Production.UUID, sandbox::NewID()),
                         "\"vault_id\"", R"("plugin":"gone","credential_type":"key","vault_id")"));
  // Inspecting says what is wrong with each; clearing shows them as stored and goes ahead.
  Root.Write("home/.config/qx/plugins.sh", "", 0644);
  // The alias file, though empty, has to exist, or inspect would end with its message that no
  // aliases have been set up and not reach the profiles.
  EXPECT_THAT(onTerminal("qx plugin inspect gh", 1), HasSubstr("isn't an item"));
  EXPECT_THAT(onTerminal("cd w; qx plugin inspect gh", 1), HasSubstr("unknown plugin: gone"));
  // The first clear removes the profile of w, and the second, finding none there, the global one.
  // The item is shown by its ID because its title can no longer be looked up.
  EXPECT_THAT(onTerminal("cd w; qx plugin clear gh -f && qx plugin clear gh -f"),
              AllOf(HasSubstr("gone key"), HasSubstr("GitHub Personal Access Token    " + id)));
  EXPECT_FALSE(os::Exists(profile));
}

TEST_F(PluginCommandTest, ClearingGoesOnPastAProfileThatStaysAndThenFails) {
  const std::string id = addToken("one");
  const std::string stuck = UseAsDefault("gh", id, "a/b");
  const std::string outer = UseAsDefault("gh", id, "a");
  const std::string global = UseAsDefault("gh", id);
  // The innermost profile now has a mode that clear refuses, so the two behind it show whether
  // clearing goes on after a failure.
  MUST(os::Chmod(stuck, 0644));

  // The exit code is 1 and there is no message of success, although two of the three profiles are
  // removed.
  EXPECT_THAT(onTerminal("cd a/b; qx plugin clear gh --all -f", 1),
              AllOf(HasSubstr("permissions are too broad"), Not(HasSubstr("were cleared"))));
  EXPECT_TRUE(os::Exists(stuck));
  EXPECT_FALSE(os::Exists(outer));
  EXPECT_FALSE(os::Exists(global));
}

TEST_F(PluginCommandTest, InspectShowsAnotherAccountsProfileByIDEvenFromADeletedDirectory) {
  const std::string id = addToken("one");
  const std::string profile = UseAsDefault("gh", id);
  const std::string mine = Box().Service.Lock()->Account.UUID, other(26, 'Z');
  // Just the account's ID is exchanged. The profile stays well formed but belongs to an account
  // that this home is not signed in to.
  MUST(os::WriteFile(profile, text::ReplaceFirst(MUST(os::ReadFile(profile)), mine, other)));
  EXPECT_THAT(onTerminal("qx plugin inspect gh", 1), HasSubstr("No plugin aliases have been set-up yet."));

  Root.Write("home/.config/qx/plugins.sh", "", 0644);
  // The directory is removed while the shell stands in it, so qx starts where no path leads any
  // more. The item appears by its ID and not as "GitHub one", since it cannot be looked up in the
  // other account.
  EXPECT_THAT(onTerminal("mkdir gone; cd gone; rmdir ../gone; qx plugin info gh"),
              AllOf(HasSubstr("Alias for \"gh\" not configured."), HasSubstr(id), Not(HasSubstr("GitHub one")),
                    HasSubstr("global default, for account " + Quote(other)), HasSubstr("  qx signin --account")));
}

TEST_F(PluginCommandTest, ACallWithoutCredentialsNeedsNoAccount) {
  // The plugin's name serves in place of the executable's. A request for help needs no token, so
  // gh runs with an empty one although the test has not started the desktop app.
  EXPECT_EQ(RunTool({"GitHub CLI", "pr", "--help"}).Out, "gh<>(pr --help)\n");
  InstallTool("gh", "exit 7");
  EXPECT_EQ(RunTool({"gh", "--version"}).Code, 7);
  // The same tool fails once its arguments call for a credential, because that needs the app.
  EXPECT_TRUE(Failed(RunTool({"gh", "pr"}), "can only be used with the Torvane app integration enabled"));
  EXPECT_THAT(RunTool({"gh", "pr"}).Err, AllOf(HasSubstr("/cli/app-integration/\n"), Not(HasSubstr("/docs/"))));
  EXPECT_TRUE(Failed(RunTool({"nope"}), "unknown plugin: nope"));
  EXPECT_TRUE(Failed(Qx({"plugin", "init", "gh"}), "interactive IO not available"));
  EXPECT_TRUE(Failed(Qx({"plugin", "credential", "import", "terraform"}), "does not have a credential type"));
  // A shell that qx does not know costs a warning and no more: it comes first in the output, and
  // qx then goes on to look for the program.
  Env["SHELL"] = "/bin/zsh5";
  const Outcome missing = RunTool({"zcli"});
  EXPECT_TRUE(Failed(missing, "'zcli' cannot be found in $PATH."));
  EXPECT_THAT(missing.Err, StartsWith("WARNING: \"/bin/zsh5\" is not a shell officially supported"));

  // Squeezing the runs of spaces makes the expected lines independent of the column widths.
  EXPECT_THAT(
      Sh("qx plugin ls | grep -E '^(EXEC|psql|tofu|-)' | tr -s ' '").Out,
      AllOf(StartsWith("EXECUTABLE NAME REQUIRED FIELDS\n"), HasSubstr("psql PostgreSQL Host, User, Password\n"),
            HasSubstr(" Depends on configured credentials\n"), HasSubstr("\n- rediscloud ")));
  EXPECT_THAT(Ok({"plugin", "credential", "import", "--help"}), HasSubstr("gh (GitHub), "));
}

TEST_F(PluginCommandTest, CredentialFilesAreNamedPipesThatAreGoneAfterwards) {
  UseAsDefault("mysql", AddCredential("DB", {{"password", "db-s3cret"}}));
  // Each body is a way for the tool to end: reading the pipe, leaving a copy beside it, not
  // reading at all, dying of a signal, or ending qx, its parent. Code is the exit code of qx: the
  // tool's own, such as 9, or 255 where a signal was involved.
  const struct {
    std::string Script;
    int Code;
    std::string Out;
  } cases[] = {
      {"cat \"$file\"", 0, "fifo 600\n[client]\npassword=\"db-s3cret\"\n"},
      {"cat \"$file\" >\"$file.copy\"; exit 9", 9, "fifo 600\n"},
      {"true", 0, "fifo 600\n"},
      {"kill -KILL $$", 255, "fifo 600\n"},
      {"kill -TERM $PPID; exec sleep 30", 255, "fifo 600\n"},
  };
  for (const auto& [body, code, out] : cases) {
    // Removing everything up to the first equals sign turns the tool's first argument into the
    // file's path. The stat comes before the body, so each output begins with the type and the
    // mode, "fifo 600".
    InstallTool("mysql", "file=${1#*=}; stat -c '%F %a' \"$file\"; " + body);
    const Outcome outcome = RunTool({"mysql", "orders"});
    EXPECT_EQ(outcome.Code, code) << body << outcome;
    EXPECT_EQ(outcome.Out, out) << body;
    // Nothing may remain, not even in the second case, where the tool wrote an ordinary file next
    // to the pipe.
    EXPECT_EQ(runDirectories(), "") << body;
  }
}

// A run killed outright leaves its directory, which the next run of the user removes; never that of a run still at
// work, nor one whose name gives no run.
TEST_F(PluginCommandTest, TheNextRunRemovesTheDirectoryOfAKilledOne) {
  UseAsDefault("gh", addToken("one"));
  // The tool leaves a secret in the directory of its run and notes its process ID; exec then keeps
  // that ID for the sleep, so that the test can end it later.
  InstallTool("gh",
              "run=(\"$TMPDIR\"/TorvaneShellPlugins-*); echo \"$GH_TOKEN\" >$run/secret; echo $$ >~/tool.pid; "
              "exec sleep 30");
  // The exec makes $! the process ID of qx and not of a subshell. KILL gives qx no chance to clean
  // up, and waiting for tool.pid makes sure that the directory is in use by then. The tool
  // outlives qx and is killed separately.
  const Outcome killed =
      Sh("(exec qx plugin run -- gh repo) & until [[ -s tool.pid ]]; do sleep 0.05; done; "
         "kill -KILL $!; wait; kill $(cat tool.pid); cat \"$TMPDIR\"/TorvaneShellPlugins-*/secret");
  EXPECT_EQ(killed.Out, "one\n") << killed;
  // The first name has the ID of this test process, which is alive throughout and so passes for a
  // run still at work.
  const std::vector<std::string> kept = {fmt::format("TorvaneShellPlugins-{}-abcdef", getpid()),
                                         "TorvaneShellPlugins-ABCDEF"};
  for (const std::string& name : kept) MUST(os::Mkdir(Env["TMPDIR"] + "/" + name));

  // The tool counts the directories while its own run lasts: the two kept ones and its own make 3.
  // The one of the killed run would make it 4.
  InstallTool("gh", "ls \"$TMPDIR\" | grep -c TorvaneShellPlugins");
  EXPECT_EQ(RunTool({"gh", "repo"}).Out, "3\n");
  std::vector<std::string> left = MUST(os::ReadDir(Env["TMPDIR"]));
  // TMPDIR may hold entries of other kinds, so just the names of run directories are compared.
  std::erase_if(left, [](const std::string& name) { return !name.starts_with("TorvaneShellPlugins-"); });
  EXPECT_THAT(left, testing::UnorderedElementsAreArray(kept));
}

// This tool reads its credentials from a fixed path below the home directory, so two runs with
// different tokens compete for one file.
TEST_F(PluginCommandTest, TwoRunsAtOneFixedPathTakeTurnsAndAKilledOneLeavesNoTrap) {
  UseAsDefault("todoist", AddCredential("Todoist A", {{"token", "token-a"}}), "a");
  UseAsDefault("todoist", AddCredential("Todoist B", {{"token", "token-b"}}), "b");
  const std::string config = Home + "/.config/todoist";
  // Each run reads its file only after the other has started.
  InstallTool("todoist", "sleep 0.5; cat ~/.config/todoist/config.json; echo");
  // Both runs sleep before they read the shared path. Without turns one would find the other's
  // token or no file at all; with them each output file has the token of its own directory.
  EXPECT_EQ(Sh("(cd a; qx plugin run -- todoist >../a.out) & (cd b; qx plugin run -- todoist >../b.out) & "
               "wait; cat a.out b.out")
                .Out,
            "{\"token\":\"token-a\"}\n{\"token\":\"token-b\"}\n");
  EXPECT_EQ(Sh("ls -A " + config).Out, "");

  // One that cannot have its turn in time says so.
  InstallTool("todoist", "touch ~/started; sleep 7");
  // The first run holds the path for 7 seconds, longer than the second is willing to wait. The
  // second one's exit code is put aside before the wait, or it would be lost.
  const Outcome waited =
      Sh("(cd a; qx plugin run -- todoist) & until [[ -e started ]]; do sleep 0.05; done; "
         "cd b; qx plugin run -- todoist; code=$?; wait; exit $code");
  EXPECT_TRUE(Failed(waited, "another run is using the credential file " + config + "/config.json")) << waited;

  // A run killed outright leaves its pipe, which the next run replaces and then removes.
  InstallTool("todoist", "echo $$ >~/tool.pid; exec sleep 30");
  // Printing the type after the kill proves that a pipe is really left there, so that the next run
  // has something to replace.
  EXPECT_EQ(Sh("(cd a; exec qx plugin run -- todoist) & until [[ -s tool.pid ]]; do sleep 0.05; done; "
               "kill -KILL $!; wait; kill $(cat tool.pid); stat -c %F .config/todoist/config.json")
                .Out,
            "fifo\n");
  InstallTool("todoist", "cat ~/.config/todoist/config.json");
  EXPECT_EQ(Sh("cd b; qx plugin run -- todoist").Out, "{\"token\":\"token-b\"}");
  EXPECT_EQ(Sh("ls -A " + config).Out, "");
}

TEST_F(PluginCommandTest, ImportsFromAFileIntoANewItem) {
  App();
  // The environment and the file's entry for github.com hold the same token, which should be
  // offered once, under the environment. The answer "File" can then reach the entry for git.corp.
  Env["GH_TOKEN"] = "ghp_same";
  Root.Write("home/.config/gh/hosts.yml", "github.com: {oauth_token: ghp_same}\ngit.corp: {oauth_token: ghp_corp}\n");
  InstallTool("gh", R"(echo "gh<$GH_HOST $GH_ENTERPRISE_TOKEN>")");

  Terminal terminal(script("qx plugin run gh x && qx plugin run gh x"));
  answer(terminal, kLocate, "Import");
  terminal.Expect("Environment variables     GH_TOKEN");
  answer(terminal, "File (git.corp)           ~/.config/gh/hosts.yml", "File");
  answer(terminal, "[default: \"GitHub Personal Access Token (git.corp)\"]", "");
  // Choosing Expand leaves the list of vaults open, which gives the test time to change a vault
  // while qx waits.
  answer(terminal, "Select the vault", "Expand");
  terminal.Expect("Production");
  // Someone else writes to the vault meanwhile.
  addToken("other");
  // The choice is sent after the vault has gained an item, so the save has to cope with a newer
  // state than qx may have seen before.
  terminal.SendLine("Production");
  const std::string screen = finish(terminal);
  EXPECT_THAT(screen, HasSubstr("✔ Securely saved \"GitHub Personal Access Token (git.corp)\" in Torvane!"));
  // The second run prints the same without a question, so it reuses the credential that the first
  // one imported.
  EXPECT_EQ(text::Count(screen, "gh<git.corp ghp_corp>"), 2);

  // The new item's ID comes from the record of used items, which the runs have written.
  const json::Value history = MUST(json::Parse(MUST(os::ReadFile(ConfigDir + "/plugins/used_items/gh.json"))));
  const sandbox::PlainItem item = stored(history[0]["item_id"].String());
  EXPECT_EQ(item.Category, "112");
  EXPECT_EQ(item.Overview["tags"][0].String(), "Torvane Shell Plugins");
  EXPECT_EQ(item.Overview["url"].String(), "https://github.com/settings/tokens");
  const json::Value fields = item.Details["sections"][0]["fields"];
  EXPECT_EQ(fields[0]["t"].String() + " " + fields[0]["k"].String(), "token concealed");
  EXPECT_EQ(fields[1]["t"].String() + " " + fields[1]["k"].String(), "host string");
}

// An import for psql stores what is typed; terraform, which has no credential type of its own,
// then uses that item together with a GitHub token.
TEST_F(PluginCommandTest, TypedCredentialsAreHiddenAndServeAToolThatBorrowsThem) {
  App();
  Terminal import(CommandOf({"qx", "plugin", "credential", "import", "psql"}));
  answer(import, "value of the Host:", "db.internal");
  answer(import, "value of the User:", "app");
  answer(import, "value of the Password:", "typed-s3cret");
  answer(import, "Enter a name", "");
  answer(import, "Expand vault search", "");
  finish(import);
  // The whole transcript is searched, since a password that was echoed and then wiped would not be
  // on the last screen.
  EXPECT_THAT(import.Transcript(), Not(HasSubstr("typed-s3cret")));

  addToken("one");
  InstallTool("terraform", R"(echo "tf<$PGPASSWORD $GH_TOKEN>")");
  Terminal terminal(script("qx plugin run terraform plan && qx plugin run terraform fmt"));
  // A tool that can take several credentials asks for another type after each search, until the
  // answer is Stop.
  answer(terminal, "You can choose multiple:", "PostgreSQL Data");
  pickFromSearch(terminal, "PostgreSQL Database Credentials");
  answer(terminal, "Choose another credential type", "GitHub Personal");
  pickFromSearch(terminal, "GitHub one");
  answer(terminal, "Choose another credential type", "Stop");
  // The plan gets both secrets. The call of fmt needs none, so both variables are empty and just
  // the script's own space is left between the brackets.
  EXPECT_THAT(finish(terminal), HasSubstr("tf<typed-s3cret one>\ntf< >"));
}

// A usage names no plugin, so the search looks at every item and not only at those named after the tool.
TEST_F(PluginCommandTest, TheSearchOffersAFittingItemWhateverItsTitle) {
  AddCredential("Deploy key", {{"token", "deploy"}});
  Terminal terminal(CommandOf({"qx", "plugin", "run", "gh", "x"}));
  pickFromSearch(terminal, "Deploy key (Production)");
  EXPECT_THAT(finish(terminal), HasSubstr("gh<deploy>(x)"));
}

// The search's problems are told while the first question waits, and spoil only the items that they concern.
TEST_F(PluginCommandTest, TheSearchTellsItsProblemsAtOnce) {
  addToken("one");
  const std::string broken = addToken("broken");
  // Both requests that can yield a list of items are answered with status 500 for as long as the
  // faults are set, so no vault can be searched.
  for (const std::string route : {"GET /api/v1/vault/*/items/overviews", "GET /api/v2/vault/*/*/items"}) {
    HTTP().Inject({.Route = route, .Reply = {500}, .Times = sandbox::Fault::kAlways});
  }
  Terminal unlisted(CommandOf({"qx", "plugin", "run", "gh", "x"}));
  unlisted.Expect("failed to get all items from all vaults");
  unlisted.Send(keys::kCtrlC);
  finish(unlisted, 1);

  HTTP().ClearFaults();
  // Now the lists work and a single item cannot be fetched. The other one must still be offered
  // and usable.
  HTTP().Inject({.Route = "GET /api/v1/vault/*/item/" + broken, .Reply = {500}, .Times = sandbox::Fault::kAlways});
  Terminal terminal(CommandOf({"qx", "plugin", "run", "gh", "x"}));
  terminal.Expect("failed to get all items: ");
  // The question may have been drawn ahead of the error, so the answer is sent without waiting for
  // the question's text again.
  terminal.Send(fmt::format("Search in{}", keys::kEnter));
  answer(terminal, "Expand search...", "GitHub one");
  EXPECT_THAT(finish(terminal), HasSubstr("gh<one>(x)"));
}

// Every path that shows a vault shows the personal vault under the one name that the account's type gives it, however
// the vault or its item was found.
TEST_F(PluginCommandTest, EveryPathNamesThePersonalVaultAlike) {
  App();
  Box().AddGitHubToken();
  // The same title in two vaults makes a lookup by that title ambiguous, and the error then has to
  // name the vaults, the personal one among them.
  Box().Seed.AddLogin(Box().Personal, "Twin", "a", "x");
  Box().Seed.AddLogin(Box().Production, "Twin", "b", "y");
  const std::string personal = Box().Personal.UUID;
  const std::string mail = Box().MailID;
  std::string name;  // of each account type in turn

  // The angle brackets mark both ends of the name, so a longer name that merely contains the
  // expected one does not match.
  const auto vaultOf = [&](const Args& args) { return "<" + Json(args)["vault"]["name"].String() + ">"; };
  // Finds the entry by its ID and gives the name of its vault. Entries of a vault list have no
  // vault member and give their own name. If the ID is missing, the text returned fits none of the
  // patterns.
  const auto listed = [&](const Args& args, std::string_view id) {
    const json::Value list = Json(args);
    for (const json::Value& entry : list.Elements()) {
      if (entry["id"].String() == id)
        return "<" + (entry.Find("vault") ? entry["vault"] : entry)["name"].String() + ">";
    }
    return std::string("not listed");
  };
  // Collects two screens, the short search with the GitHub item and the expanded list narrowed to
  // Mail. It leaves by Ctrl-C without choosing, so no credential is used that could change the
  // next round.
  const auto searched = [&] {
    Terminal terminal(CommandOf({"qx", "plugin", "run", "gh", "x"}));
    answer(terminal, kLocate, "Search in");
    terminal.Expect("Expand search...");
    std::string shown = terminal.Screen();
    terminal.Send(fmt::format("Expand{}", keys::kEnter));
    // The items that the paths before it create can push Mail off the list's first page.
    terminal.Expect("Expand search...");
    terminal.Expect("type to filter");
    terminal.Send("Mail");
    terminal.Expect("Mail (");
    shown += terminal.Screen();
    terminal.Send(keys::kCtrlC);
    terminal.Wait();
    return shown;
  };
  // Shown runs its command anew at each call. The functions capture name by reference and so ask
  // for the vault by whatever name the loop has set for the current account type.
  const struct {
    const char* What;
    std::function<std::string()> Shown;
    std::vector<std::string_view> Patterns = {"<{}>"};
  } paths[] = {
      {"item get by name",
       [&] {
         return vaultOf({"item", "get", "Mail"});
       }},
      {"item get by ID",
       [&] {
         return vaultOf({"item", "get", mail});
       }},
      {"item get in the vault by ID",
       [&] {
         return vaultOf({"item", "get", "Mail", "--vault", personal});
       }},
      {"item get in the vault by name",
       [&] {
         return vaultOf({"item", "get", "Mail", "--vault", name});
       }},
      {"item get for people",
       [&] {
         return Ok({"item", "get", "Mail"});
       },
       {"Vault:       {} ("}},
      {"item list",
       [&] {
         return listed({"item", "list"}, mail);
       }},
      {"item list of the vault",
       [&] {
         return listed({"item", "list", "--vault", personal}, mail);
       }},
      {"vault get by ID",
       [&] {
         return "<" + Json({"vault", "get", personal})["name"].String() + ">";
       }},
      {"vault get by name",
       [&] {
         return "<" + Json({"vault", "get", name})["name"].String() + ">";
       }},
      {"vault list",
       [&] {
         return listed({"vault", "list"}, personal);
       }},
      {"vault list of a user",
       [&] {
         return listed({"vault", "list", "--user", Box().Owner.Email}, personal);
       }},
      {"item create",
       [&] {
         return vaultOf({"item", "create", "--category", "login", "--vault", personal});
       }},
      {"item edit",
       [&] {
         return vaultOf({"item", "edit", "Mail", "--tags", "x"});
       }},
      {"ssh generate",
       [&] {
         return vaultOf({"ssh", "generate", "--title", "Key"});
       }},
      {"a lookup's message",
       [&] {
         return Qx({"item", "get", "Twin"}).Err;
       },
       {"for the item \"Twin\" in vault {}:"}},
      {"the plugins' search and its expansion", searched, {"GitHub ({})", "Mail ({}) - ada"}},
  };
  // The plan's type differs from the account's own letter, which alone names the vault.
  const struct {
    const char* Type;
    // In the first case the type B has to give Employee; going by the plan's F, the vault would
    // wrongly appear as Private, the name in the second case.
    const char* PlanType;
    const char* Name;
  } accounts[] = {{"B", "F", "Employee"}, {"F", "I", "Private"}, {"I", "B", "Personal"}};
  for (const auto& [type, planType, typeName] : accounts) {
    // A daemon left running could still hold the account with the type of the round before.
    StopDaemon();
    {
      // The block releases the lock before the commands run, as the sandbox needs the service to
      // answer them.
      auto service = Box().Service.Lock();
      service->Account.Type = type;
      service->Account.Tier->AccountType = planType;
    }
    name = typeName;
    for (const auto& path : paths) {
      const std::string shown = path.Shown();
      for (const std::string_view pattern : path.Patterns) {
        // The pattern is known at run time, which is why it goes through fmt::runtime. For the
        // type B, "<{}>" becomes <Employee>.
        EXPECT_THAT(shown, HasSubstr(fmt::format(fmt::runtime(pattern), name))) << path.What;
      }
    }
  }
}

// By the name that the account's type gives it, which a vault of the same name makes ambiguous.
TEST_F(PluginCommandTest, TheVaultQuestionNamesThePersonalVaultAsOtherCommandsDo) {
  App();
  // This name differs from Employee in the case of one letter, which is enough for the two to
  // count as alike.
  const local::DecryptedVault namesake = Box().Seed.AddVault("employee", Box().Owner);
  Terminal terminal(CommandOf({"qx", "plugin", "credential", "import", "gh"}));
  answer(terminal, "value of the Token:", "ghp_typed");
  answer(terminal, "Enter a name", "");
  terminal.Expect("Expand vault search");
  // The short question offers the personal vault first and without its ID; the namesake appears
  // after expanding.
  EXPECT_THAT(terminal.Screen(), EndsWith("> Employee\n  Expand vault search"));
  terminal.SendLine("Expand");
  terminal.Expect("employee (" + namesake.UUID + ")");
  // In the full list both names are followed by an ID, so the text goes on into the ID to pick the
  // personal vault for certain.
  terminal.SendLine("Employee (" + Box().Personal.UUID);
  finish(terminal);
  EXPECT_THAT(Ok({"item", "get", "GitHub Personal Access Token", "--format", "json"}),
              HasSubstr("\"id\": \"" + Box().Personal.UUID + "\""));
  EXPECT_THAT(Ok({"vault", "list"}), HasSubstr(Box().Personal.UUID + "    Employee"));
}

TEST_F(PluginCommandTest, AnItemThatDoesNotFitIsRenamedOnceOrLeftAlone) {
  App();
  // Both fields are labelled "key", so the label alone does not identify one; the answer below has
  // to name the section too, as "New/key".
  const json::Array sections = {SectionOf("a", "Old", {FieldOf("k1", "key", "string", "first")}),
                                SectionOf("b", "New", {FieldOf("k2", "key", "string", "second")})};
  const std::string id = Box().Seed.PutItem(
      Box().Production, {"112", json::Object{{"title", "Odd"}}, json::Object{{"sections", sections}}});

  Terminal terminal(CommandOf({"qx", "plugin", "run", "gh", "x"}));
  pickFromSearch(terminal, "Expand");
  answer(terminal, "(Production)", "Odd");
  terminal.Expect("    token              Token used to authenticate to GitHub.\n    host (optional)    The");
  // Enter alone takes the capital letter in [Y/n], that is, yes.
  answer(terminal, "Proceed? [Y/n] ", "");
  answer(terminal, "renamed to \"token\":", "New/key");
  // The host is optional, so its question can be skipped and the token alone makes the item fit.
  answer(terminal, "renamed to \"host\":", "Skip");
  EXPECT_THAT(finish(terminal), AllOf(HasSubstr("successfully updated"), HasSubstr("gh<second>(x)")));
  const json::Value saved = stored(id).Details["sections"];
  // The field of the same label in the other section keeps its value, while the chosen one becomes
  // concealed like a token.
  EXPECT_EQ(saved[0]["fields"][0]["v"].String(), "first");
  EXPECT_EQ(saved[1]["fields"][0]["k"].String(), "concealed");

  // This item has the right labels but an empty token, which no renaming can cure. Both replies,
  // given as plain input without a terminal, must end in the same advice.
  UseAsDefault("gh", AddCredential("Blank", {{"token", ""}, {"host", "h"}}));
  for (const std::string_view reply : {"n\n", "y\n"}) {
    EXPECT_TRUE(Failed(RunTool({"gh", "x"}, reply), "To use \"Blank\", edit it in Torvane and re-run this command."));
  }
}

TEST_F(PluginCommandTest, AWriteThatTheServiceRefusesIsNoSuccess) {
  App();
  // The vault belongs to another user and the owner gets read access alone, so its items can be
  // seen and chosen but writes to it are refused.
  const local::DecryptedVault vault = Box().Seed.AddVault("Frozen", Box().Robot);
  Box().Seed.Grant(vault, Box().Owner, sandbox::kRead);
  const json::Array sections = {SectionOf("a", "", {FieldOf("k", "key", "string", "value")})};
  Box().Seed.PutItem(vault, {"112", json::Object{{"title", "Odd"}}, json::Object{{"sections", sections}}});

  // Each command has to fail for the next to start, so the echo proves that both the import and
  // the run did.
  Terminal terminal(script("qx plugin credential import gh || qx plugin run gh x || echo both failed"));
  answer(terminal, "value of the Token:", "ghp_typed");
  answer(terminal, "Enter a name", "");
  answer(terminal, "Expand vault search", "Expand");
  answer(terminal, "Frozen", "Frozen");
  terminal.Expect("cannot create item: ");
  pickFromSearch(terminal, "Expand");
  answer(terminal, "(Frozen)", "Odd");
  answer(terminal, "Proceed? [Y/n] ", "");
  answer(terminal, "renamed to \"token\":", "");
  answer(terminal, "renamed to \"host\":", "");
  EXPECT_THAT(finish(terminal), AllOf(HasSubstr("both failed"), Not(HasSubstr("successfully"))));
}

// Puts plugin programs under plugins/local of the configuration directory and verifies at the end
// that none of their processes is left.
class LocalPluginTest : public PluginCommandTest {
 protected:
  // Processes inherit this variable, and its value is the home directory of this one test, so
  // TearDown can tell strays of its own from those of other tests.
  LocalPluginTest() { Env["PLUGIN_TEST"] = Home; }

  void TearDown() override {
    // What a killed plugin had started needs a moment to go.
    const std::string count =
        "grep -lsa 'PLUGIN_TEST=" + Home + "' /proc/[0-9]*/environ | xargs -r grep -lsa QX_PLUGIN_MAGIC";
    // Looks up to 50 times with a tenth of a second between, so for 5 seconds or a little more,
    // and stops as soon as nothing is found. The last search prints what remains, which makes the
    // comparison fail. The doubled braces are how fmt writes {1..50}.
    EXPECT_EQ(Shell(fmt::format("for i in {{1..50}}; do [[ $({0}) ]] || exit 0; sleep 0.1; done; {0}", count)), "");
  }

  // The default mode lets the owner run the program; a test passes 0644 for a file that qx should
  // skip.
  void install(std::string_view name, std::string_view program, unsigned mode = 0700) {
    Root.Write(path::Join("home/.config/qx/plugins/local", name), program, mode);
  }

  // The example program lies beside the test's own executable and is copied in under a different
  // name.
  void installExample() {
    install("greeter", MUST(os::ReadFile(path::Join(path::Dir(MUST(os::Executable())), "qx-example-plugin"))));
  }

  // Two programs share the name: the plugin, written in Python, and the tool in bin, which prints
  // the arguments that the plugin has arranged for it.
  void installTally() {
    install("tally", MUST(os::ReadFile(SourcePath("tests/data/local_plugin.py"))));
    InstallTool("tally", "echo \"$@\"");
  }

  // Each fault that tally is told to commit ends its run with the message.
  void expectRunsFail(std::span<const std::pair<std::string, std::string>> faults) {
    for (const auto& [fault, message] : faults) {
      // The variable stays set after the loop, so a caller has to set or erase it before an
      // ordinary run.
      Env["FAULT"] = fault;
      EXPECT_TRUE(Failed(Qx({"plugin", "run", "--debug", "tally"}), message));
    }
  }
};

TEST_F(LocalPluginTest, TheExampleImportsAndProvisions) {
  installExample();
  // The exit code 4 is the tool's own, chosen so that it can be recognized after passing through
  // qx.
  InstallTool("greet", "echo \"greet<$GREET_TOKEN>\"; exit 4");
  const Outcome free = RunTool({"greet", "--help"});
  EXPECT_TRUE(Failed(free, "# WARNING: 'greeter' is not from the official registry."));
  // The warning is not part of the tool's standard output, so a script that reads that output is
  // not disturbed.
  EXPECT_EQ(free.Out, "greet<>\n");
  EXPECT_EQ(Sh("qx plugin list --format json | jq -cj '.[0]'").Out,
            R"({"source":"local-build","name":"Greeter CLI","executable":"greet","plugin_name":"Greeter"})");
  // Started by hand instead of by qx, the program says what it is and fails.
  EXPECT_TRUE(Failed(Sh(ConfigDir + "/plugins/local/greeter"), "This program is a shell plugin for qx."));

  App();
  // The variable is set for init alone, so the token that the second command prints has to come
  // from the saved item.
  Terminal terminal(script("GREET_TOKEN=hello qx plugin init greet && qx plugin run greet"));
  answer(terminal, kLocate, "Import");
  answer(terminal, "Import value from:", "Environment");
  answer(terminal, "Enter a name", "");
  answer(terminal, "Expand vault search", "");
  answer(terminal, kScope, "global");
  EXPECT_THAT(finish(terminal, 4), AllOf(HasSubstr("Greeter CLI [test build]\n"), HasSubstr("greet<hello>")));
  EXPECT_EQ(runDirectories(), "");

  // With a directory that others may enter and read, its plugins are not loaded, and greet becomes
  // an unknown name.
  MUST(os::Chmod(ConfigDir + "/plugins/local", 0755));
  EXPECT_TRUE(Failed(RunTool({"greet"}), "unknown plugin: greet"));
}

TEST_F(LocalPluginTest, OneInAnotherLanguageGetsItsCacheAndMayFailAnyCall) {
  installTally();
  UseAsDefault("tally", AddCredential("Tally", {{"credential", "t0k"}}));
  EXPECT_EQ(RunTool({"tally", "free"}).Out, "free\n");
  // The byte e9 by itself is not valid UTF-8, yet it has to pass through qx and the plugin to the
  // tool unchanged.
  EXPECT_EQ(RunTool({"tally", "caf\xe9"}).Out, "caf\xe9 t0k |\n");
  // The bars count what the plugin found in its cache: one in the first run with a credential, the
  // line before, and two here.
  EXPECT_EQ(RunTool({"tally"}).Out, "t0k ||\n");
  // The cache is the plugin's, wherever its program lies. (Of two entries of one second, either may be read.)
  const std::string program = ConfigDir + "/plugins/local/tally";
  MUST(os::Rename(program, program + "-moved"));
  EXPECT_THAT(RunTool({"tally"}).Out, StartsWith("t0k ||"));
  MUST(os::Rename(program + "-moved", program));

  Terminal terminal(CommandOf({"qx", "plugin", "credential", "import", "tally"}));
  answer(terminal, "Drawer (hq)", "");
  answer(terminal, "Enter a name", "Found");
  answer(terminal, "Expand vault search", "");
  finish(terminal);
  // The field extra was not typed anywhere, so it must have come from what the plugin itself found
  // for the import.
  EXPECT_EQ(Ok({"read", fmt::format("qx://{}/Found/extra", Box().Personal.UUID)}), "x\n");

  // A fault named after a call makes the plugin hang up in that call; the others return something
  // unusable. The message has to tell at which stage the run failed.
  const std::pair<std::string, std::string> faults[] = {
      {"Plugin.GetPlugin", "failed loading plugin tally: the plugin hung up"},
      {"wrong certificate", "failed loading plugin tally: tls: certificate verify failed"},
      {"Plugin.ExecutableNeedsAuth", "encountered error(s):\ncalling the local plugin"},
      {"Plugin.CredentialProvisionerProvision", "(plugin.Executables[0].Uses[0].Provisioner): the plugin hung up"},
      {"no command", "left no command to run"},
      {"no usages", "\"tally\" has a profile but uses no credentials"},
  };
  expectRunsFail(faults);
  // This call is made during an import and not during a run, so it needs a command of its own.
  Env["FAULT"] = "Plugin.CredentialImport";
  EXPECT_TRUE(Failed(Qx({"plugin", "credential", "import", "tally"}), "while importing credentials automatically"));
}

TEST_F(LocalPluginTest, OneThatOverreachesIsRefused) {
  installTally();
  UseAsDefault("tally", AddCredential("Tally", {{"credential", "t0k"}}));
  const std::string outside = Root / "outside";
  // The paths lie outside the home directory, climb out of it through "..", or are relative. A
  // variable's name may neither be empty nor contain an equals sign, which would end the name
  // early.
  const std::pair<std::string, std::string> faults[] = {
      {"file:" + outside + "/pipe", "a credential file may not be placed at \"" + outside + "/pipe\""},
      {"file:~/../outside/pipe", "a credential file may not be placed at \"~/../outside/pipe\""},
      {"file:relative/pipe", "a credential file may not be placed at \"relative/pipe\""},
      {"env:A=B", "gave the invalid environment variable name \"A=B\""},
      {"env:", "gave the invalid environment variable name \"\""},
      {"huge reply", "failed loading plugin tally: a frame of 20971"},
  };
  expectRunsFail(faults);
  // The refusals have to come before anything is created, including the directory that would hold
  // the pipe.
  EXPECT_FALSE(os::Exists(outside));
  EXPECT_FALSE(os::Exists(Home + "/relative"));
  // The counterpart: a path that stays below the home directory is accepted, and the tool can read
  // the file there.
  Env["FAULT"] = "file:~/.tally/pipe";
  InstallTool("tally", "cat ~/.tally/pipe");
  EXPECT_EQ(RunTool({"tally"}).Out, "x");
}

// Its words reach the terminal inside lines of ours, each as one bounded line.
TEST_F(LocalPluginTest, ItsNamesAndErrorsAreShownAsOneBoundedLineEach) {
  installTally();
  UseAsDefault("tally", AddCredential("Tally", {{"credential", "t0k"}}));
  Env["FAULT"] = "forged names";
  // The raw output of jq puts each value on lines of its own, so a line break inside a name would
  // add to the count. The four members must give exactly four lines.
  const Outcome listed = Sh("qx plugin list --format json | jq -r '.[] | select(.source == \"local-build\") | .[]'");
  const std::vector<std::string> lines = text::Lines(listed.Out);
  ASSERT_THAT(lines, SizeIs(4)) << listed;
  EXPECT_EQ(lines[1], "Tally CLI");
  // The length is 1024 bytes of text and the three dots that show the cut.
  EXPECT_THAT(lines[3], AllOf(StartsWith("denied  qx: forged line xxx"), EndsWith("x..."), SizeIs(1027)));
  const Outcome table = Qx({"plugin", "list"});
  // The plugin's words may appear within a line, but not at the start of one, where they would
  // look like a message of qx.
  EXPECT_THAT(table.Out, AllOf(HasSubstr("Token qx: forged field"), Not(HasSubstr("\nqx: forged"))));
  Env["FAULT"] = "forged hint";
  Terminal terminal(CommandOf({"qx", "plugin", "credential", "import", "tally"}));
  terminal.Expect("Drawer (hq qx: forged hint xxx");
  terminal.Expect("x...)");
  terminal.Send(keys::kCtrlC);
  terminal.Wait();

  for (const char* fault : {"forged error", "forged diagnostic"}) {
    Env["FAULT"] = fault;
    const Outcome run = Qx({"plugin", "run", "tally"});
    EXPECT_TRUE(Failed(run, "denied  qx: forged line xxx")) << fault;
    EXPECT_THAT(run.Err, Not(HasSubstr("\nqx: forged"))) << fault;
    // The limit applies to all the error output together, so a long message cannot flood it by
    // being repeated.
    EXPECT_LT(run.Err.size(), 4096) << fault;
  }
}

// Each of these once failed every later run of the tool.
TEST_F(LocalPluginTest, ADamagedCacheEntryIsDroppedAndTheRunGoesOn) {
  installTally();
  UseAsDefault("tally", AddCredential("Tally", {{"credential", "t0k"}}));
  // With no cache yet the output has one bar. Each later run that can read an intact entry would
  // add to it.
  EXPECT_EQ(RunTool({"tally"}).Out, "t0k |\n");
  // The test is not told where the cache lies and finds it by its name of 64 hexadecimal digits.
  const std::string cache(text::TrimRight(Sh("ls -d $TMPDIR/* | grep -E '/[0-9a-f]{64}$'").Out, "\n"));
  // The entries are overwritten with garbage, cut to 3000 bytes, changed in the single byte at
  // offset 200, or stretched to 3 GB without taking up that space on the disk.
  for (const char* damage : {"echo garbage >$f", "head -c 3000 $f >x; mv x $f",
                             "printf '\\x01' | dd of=$f bs=1 seek=200 conv=notrunc status=none", "truncate -s 3G $f"}) {
    // The mode is set back because some of these commands create a new file; the damage to the
    // content should be all that is wrong.
    Sh(fmt::format("for f in {}/*; do {}; chmod 600 $f; done", cache, damage));
    const Outcome outcome = RunTool({"tally"});
    EXPECT_EQ(outcome.Code, 0) << damage << outcome;
    // One bar again: the damaged entry was treated as absent and replaced. The run after the loop
    // finds the last replacement intact and prints two.
    EXPECT_EQ(outcome.Out, "t0k |\n") << damage;
  }
  EXPECT_EQ(RunTool({"tally"}).Out, "t0k ||\n");

  // An ordinary file in place of the whole directory is not dropped like an entry: the run fails
  // and asks the user to move it.
  Sh(fmt::format("rm -r {0}; : >{0}", cache));
  EXPECT_TRUE(Failed(RunTool({"tally"}), "the plugin cache \"" + cache + "\" is not a directory. Move the file away"));
}

TEST_F(LocalPluginTest, BrokenOnesAreReportedAndLeaveNoProcess) {
  install("crash", "#!/bin/sh\nkill -SEGV $$");
  // Two plugins stand in for built-in ones and announce protocols that do not fit. Protocol 2 is
  // reported as a plugin out of date, protocol 4 as an outdated qx, so the advice differs.
  install("github", "#!/bin/sh\necho '{\"protocol\":2}'; sleep 600");
  install("mysql", "#!/bin/sh\necho '{\"protocol\":4}'; sleep 600");
  // This one answers at once and without end, but its first line is not a handshake.
  install("noise", "#!/bin/sh\nyes");
  install("notes", "", 0644);
  EXPECT_TRUE(Failed(RunTool({"gh"}), "Torvane Shell Plugin is out of date. Remove the plugin at '" + ConfigDir));
  EXPECT_TRUE(Failed(RunTool({"mysql"}), "Torvane CLI is outdated, please run:"));

  // What it starts goes with it, even in a session of its own.
  install("silent", "#!/bin/sh\ntrap '' TERM; setsid sleep 600 & sleep 600 & wait");
  // A hundred million bytes without a line break: reading has to give up at the limit of 65536
  // bytes instead of collecting them all.
  install("verbose", "#!/bin/sh\nhead -c 100000000 /dev/zero | tr '\\0' x");
  installExample();
  // One list meets all the broken plugins together. It still has to print its table, with the
  // outdated plugin marked as incompatible.
  const Outcome listed = Qx({"plugin", "list", "--debug"});
  EXPECT_THAT(listed.Out, AllOf(StartsWith("SOURCE"), HasSubstr("\nLocal Build "), HasSubstr("GitHub [incompatible]")));
  for (const std::string_view report :
       {"failed loading plugin crash: the plugin exited before the handshake", "failed loading plugin noise: the first",
        "failed loading plugin silent: the plugin did not answer in 5s", "plugin notes because it is not executable",
        "failed loading plugin verbose: reading the handshake: the line is longer than 65536 bytes",
        "# Your current Torvane CLI version is outdated", "# The following locally-built shell plugins are"}) {
    EXPECT_THAT(listed.Err, HasSubstr(report));
  }
}

// Started together, plugins that never answer cost one time-out, not one each; what one writes is logged within a
// bound, and the list and what is said of each keep name order.
TEST_F(LocalPluginTest, ThoseThatHangCostOneTimeOutAndTheLogTakesLittleOfThem) {
  for (const char* name : {"hang1", "hang2", "hang3"}) install(name, "#!/bin/sh\nsleep 600");
  install("hang2-notes", "", 0644);
  // Writes empty lines to the error stream without pause and does not answer either, so it hangs
  // like the others and strains the log besides.
  install("loud", "#!/bin/sh\nyes '' >&2");
  installTally();
  const time::Stopwatch stopwatch;
  const Outcome run = Qx({"plugin", "run", "--debug", "--", "tally", "free"});
  // Four plugins do not answer: the three that sleep and the loud one. One after another they
  // would take 20 seconds at 5 each; together about 5, so the limit of 9 tells the two apart.
  EXPECT_LT(stopwatch.Elapsed(), 9s + kSlack);
  EXPECT_EQ(run.Out, "free\n");
  // The limit is 4 MiB, far below what the loud plugin can write in 5 seconds.
  EXPECT_LT(run.Err.size(), 4 << 20);
  EXPECT_EQ(text::Count(run.Err, "plugin loud wrote more than the log takes; the rest of its output is dropped"), 1);
  std::vector<size_t> reported;
  for (const char* report : {"failed loading plugin hang1: the plugin did not answer in 5s",
                             "failed loading plugin hang2: the plugin did not answer in 5s",
                             "skipping plugin hang2-notes because it is not executable",
                             "failed loading plugin hang3: the plugin did not answer in 5s",
                             "failed loading plugin loud: the plugin did not answer in 5s", "loaded plugin tally"}) {
    // Records where each report begins. The reports are listed by plugin name, so ascending
    // positions mean that the output keeps that order even though the plugins ran side by side.
    reported.push_back(run.Err.find(report));
    EXPECT_NE(reported.back(), std::string::npos) << report;
  }
  EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end())) << run.Err.substr(0, 4096);
}

TEST_F(LocalPluginTest, OneOfAnyFileNameReplacesTheBuiltInOneThatItNames) {
  installTally();
  // The file is still called tally, but the plugin now presents itself as github, and that is the
  // name that counts.
  Env["FAULT"] = "as github";
  const Outcome replaced = RunTool({"gh", "free"});
  EXPECT_EQ(replaced.Out, "gh<>(free)\n");
  EXPECT_THAT(replaced.Err, HasSubstr("WARNING: 'github' is not from the official registry."));
  // Without the fault the plugin is tally again, and gh goes back to the built-in one, which gives
  // no warning.
  Env.erase("FAULT");
  const Outcome builtIn = RunTool({"gh", "pr", "--help"});
  EXPECT_EQ(builtIn.Out, "gh<>(pr --help)\n");
  EXPECT_THAT(builtIn.Err, Not(HasSubstr("official registry")));
}

TEST_F(LocalPluginTest, AStuckOneEndsWithAnInterruptedQx) {
  for (const std::string signal : {"TERM", "KILL"}) {
    // The parent of the plugin is qx, which is signalled after half a second while it still waits
    // for an answer. The plugin leaves a sleep of 600 seconds behind, which TearDown must not
    // find.
    install("stuck", "#!/bin/sh\nsleep 600 & sleep 0.5; kill -" + signal + " $PPID; wait");
    // A shell reports death by a signal as 128 plus its number, and kill -l turns this back into
    // the name: 143 into TERM, 137 into KILL.
    EXPECT_EQ(Sh("qx plugin list; kill -l $?").Out, signal + "\n");
  }
}

}  // namespace
}  // namespace qx::e2e
