#include <unistd.h>

#include <set>

#include "base/os/file.h"
#include "base/text/pattern.h"
#include "base/text/strings.h"
#include "e2e/harness.h"
#include "support/terminal.h"

namespace qx::e2e {
namespace {

constexpr std::string_view kPrompt = "NmRequestAuthorization";

// As in `scripts/try --shell`: signed in through the desktop app, whose account holds the sample GitHub token and
// welcomes whom it invites, with the variables that describe the account.
class Readme : public QxTest {
 protected:
  Readme() {
    Env["SHELL"] = "/bin/bash";
    Env.insert({{"SANDBOX_ADDRESS", Box().Service.URL()},
                {"SANDBOX_USER_ID", Box().Owner.UUID},
                {"SANDBOX_EMAIL", Box().Owner.Email},
                {"SANDBOX_PASSWORD", Box().Owner.Password},
                {"SANDBOX_SECRET_KEY", Box().Owner.SecretKey.String()}});
    App();
    Box().AddGitHubToken();
    Box().WelcomeInvitees();
    Ok({"signin"});
  }

  const std::string readme = MUST(os::ReadFile(SourcePath("README.md")));
};

// A block whose commands ask questions answers them in a comment, "# choose: FIRST > SECOND", and runs on a terminal,
// where each answer is typed to filter the options of the next question.
TEST_F(Readme, EveryExampleRunsOnTheSampleAccount) {
  const auto examples = text::Pattern("(?s)```sh\n(.*?)```").FindAll(readme);
  ASSERT_THAT(examples, Not(IsEmpty()));
  size_t answered = 0;
  for (const text::Pattern::Groups& example : examples) {
    const std::string script = fmt::format("set -e\n{}", example[1]);
    const auto choices = text::Pattern("# choose: ([^\n]*)").Find(example[1]);
    if (!choices) {
      const Outcome outcome = Sh(script);
      EXPECT_EQ(outcome.Code, 0) << example[1] << outcome;
      continue;
    }
    ++answered;
    Terminal terminal(CommandOf({"bash", "-o", "pipefail", "-c", script}));
    for (const std::string& choice : text::Split((*choices)[1], " > ")) {
      terminal.Expect("type to filter");
      terminal.Send(choice + std::string(keys::kEnter));
    }
    EXPECT_EQ(terminal.Wait().Code, 0) << example[1] << terminal.Screen();
    EXPECT_THAT(terminal.Screen(), HasSubstr(sandbox::kGitHubToken));
  }
  EXPECT_EQ(answered, 1);
  // Signed out, and in again through the app.
  EXPECT_THAT(App().Requests("NmDropAuthorization"), SizeIs(1));
  EXPECT_THAT(App().Requests(kPrompt), SizeIs(2));
}

// The daemon that a machine's job leaves: its idle time, its files with and without a runtime directory, and the kill.
TEST_F(Readme, TheCacheDaemonIsWhereItSaysAndEndsAsItSays) {
  const auto idle = text::Pattern(R"(ends after (\d+) idle hours)").Find(readme);
  ASSERT_TRUE(idle) << "the README no longer gives the daemon's idle time";
  EXPECT_THAT(Ok({"daemon", "--help"}), HasSubstr(fmt::format("(default {}h0m0s)", (*idle)[1])));
  const auto stop = text::Pattern("`(kill [^`]*qx-daemon.pid[^`]*)`").Find(readme);
  ASSERT_TRUE(stop) << "the README no longer says how to end the daemon";
  // The sign-in's daemon may still be on its way to the lock when the first command below starts another. The one that
  // comes second could reach it only after the kill, and then serve, its files where the killed one's were.
  const auto settled = [&] { return Daemons().size() == 1 && os::Lstat(Env["XDG_RUNTIME_DIR"] + "/qx-daemon.sock"); };
  for (int look = 0; look < 600 && !settled(); ++look) usleep(50'000);
  ASSERT_TRUE(settled()) << "the sign-in's daemons did not settle on one";

  const Outcome outcome = Sh(fmt::format(R"sh(set -e
    waitFor() {{ for _ in $(seq 400); do [ -s "$1" ] && [ -S "$2" ] && return; sleep 0.05; done; echo "no $1 or $2"; }}
    qx env ls >/dev/null
    waitFor "$XDG_RUNTIME_DIR/qx-daemon.pid" "$XDG_RUNTIME_DIR/qx-daemon.sock"
    pid=$(cat "$XDG_RUNTIME_DIR/qx-daemon.pid")
    {}
    while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
    for left in "$XDG_RUNTIME_DIR"/qx-daemon.*; do [ ! -e "$left" ] || echo "left $left"; done
    socket=$HOME/.config/qx
    for candidate in /run/user/$(id -u) /var/run/user/$(id -u); do [ ! -d "$candidate" ] || socket=$candidate; done
    (unset XDG_RUNTIME_DIR; qx env ls >/dev/null)
    pids=$TMPDIR/com.drummalin.qx.$(id -u)/qx-daemon.pid
    waitFor "$pids" "$socket/qx-daemon.sock"
    kill "$(cat "$pids")"
    echo ended)sh",
                                         (*stop)[1]));
  EXPECT_EQ(outcome.Out, "ended\n") << outcome;
}

// A service account's job that keeps the temporary directory for the next: what it leaves where the README says, the
// next job without the cache, and nothing left once it removes what the README says.
TEST_F(Readme, AJobThatKeepsTheTemporaryDirectoryRemovesWhatItSays) {
  const auto remove = text::Pattern("`(rm -rf [^`]*com.drummalin.qx[^`]*)`").Find(readme);
  ASSERT_TRUE(remove) << "the README no longer says what a job removes";
  UseServiceAccount();
  const Outcome outcome = Sh(fmt::format(R"sh(set -e
    unset XDG_RUNTIME_DIR
    dir=$TMPDIR/com.drummalin.qx.$(id -u)
    mkdir -p "$dir"
    before=$(ls -A "$dir")
    HOME=$(mktemp -d) qx vault list >/dev/null
    for _ in $(seq 400); do [ -s "$dir/qx-daemon.pid" ] && break; sleep 0.05; done
    comm -13 <(echo "$before") <(ls -A "$dir") | sed 's/^\..*/a session file/'
    [ -d "/run/user/$(id -u)" ] || HOME=$(mktemp -d) qx vault list --debug 2>&1 | grep -c "couldn't connect to daemon"
    kill "$(cat "$dir/qx-daemon.pid")"
    {}
    [ ! -e "$dir" ] && echo removed)sh",
                                         (*remove)[1]));
  const std::string runtime = fmt::format("/run/user/{}", getuid());
  EXPECT_EQ(outcome.Out,
            std::string("a session file\nqx-daemon.pid\n") + (os::Exists(runtime) ? "" : "1\n") + "removed\n")
      << outcome;
}

TEST_F(Readme, ItsFiguresAreThoseOfThePluginList) {
  const auto figures = text::Pattern(R"((\d+) outside commands\s+through (\d+) shell plugins)").Find(readme);
  ASSERT_TRUE(figures) << "the README no longer counts the plugins";
  std::set<std::string> commands;
  std::set<std::string> plugins;
  const json::Value list = Json({"plugin", "list"});
  for (const json::Value& listed : list.Elements()) {
    plugins.insert(listed["plugin_name"].String());
    if (const json::Value* command = listed.Find("executable")) commands.insert(command->String());
  }
  EXPECT_EQ((*figures)[1], std::to_string(commands.size()));
  EXPECT_EQ((*figures)[2], std::to_string(plugins.size()));
}

// The sandbox of scripts/try and scripts/bench, started as they start it: signed in from a script, as it reaches the
// update check, and as it refuses what a service would.
TEST_F(Readme, TheTryShellsSandboxSignsInAnswersTheUpdateCheckAndRefusesABadAddress) {
  const Outcome outcome = Sh(fmt::format(R"sh(set -e
    source {}
    enter_scratch_home
    start_sandbox
    qx update
    qx user provision --name "Noor Hale" --email not-an-email || echo "exit $?")sh",
                                         text::ShellQuote(SourcePath("scripts/sandbox.sh"))));
  EXPECT_EQ(outcome.Out, "Torvane command-line tool 2.45.0-beta.02.\n\nYou're using the latest beta version.\nexit 8\n")
      << outcome;
  EXPECT_THAT(outcome.Err, EndsWith("(400) Bad Request: \"not-an-email\" is not an email address\n"));
}

// The end of a scratch home takes its cache daemon with it, and no other process that its PID file names: a daemon
// killed unawares leaves its ID there, which may since have gone to any process.
TEST_F(Readme, TheScratchHomeEndsItsOwnDaemonAndNoOther) {
  const Outcome outcome = Sh(fmt::format(R"sh(set -euo pipefail
    source {}
    ended() {{ [[ ! -e /proc/$1 || $(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null) == Z* ]]; }}
    out=$HOME
    # Also when the script fails, as a benchmark over a limit does: out of a tested context, so that -e holds in it.
    for code in 0 3; do
      set +e
      (set -e
       enter_scratch_home
       echo "$scratch" >"$out/scratch"
       qx daemon --background
       for _ in $(seq 400); do [[ -S $scratch/qx-daemon.sock && -s $scratch/qx-daemon.pid ]] && break; sleep 0.05; done
       cat "$scratch/qx-daemon.pid" >"$out/daemon"
       exit "$code")
      set -e
      for _ in $(seq 400); do ended "$(cat "$out/daemon")" && break; sleep 0.05; done
      ended "$(cat "$out/daemon")" && [[ ! -e $(cat "$out/scratch") ]] && echo "the daemon ended after $code"
    done
    sleep 60 &
    bystander=$!
    (enter_scratch_home && echo "$bystander" >"$scratch/qx-daemon.pid")
    ! ended "$bystander" && echo "the bystander lives"
    kill "$bystander")sh",
                                         text::ShellQuote(SourcePath("scripts/sandbox.sh"))));
  EXPECT_EQ(outcome.Out, "the daemon ended after 0\nthe daemon ended after 3\nthe bystander lives\n") << outcome;
}

// As a developer tries it by hand: sourced in an interactive shell, where job control is on.
TEST_F(Readme, TheSandboxStartsInAnInteractiveShell) {
  Terminal shell(CommandOf({"bash", "--norc", "--noprofile", "-i"}));
  shell.SendLine(
      fmt::format("source {}; enter_scratch_home; start_sandbox && [[ $- == *m* ]] && qx vault list | "
                  "grep -c Production; echo \"ended $?\"",
                  text::ShellQuote(SourcePath("scripts/sandbox.sh"))));
  shell.Expect("1\nended 0");
  shell.SendLine("exit");
  EXPECT_EQ(shell.Wait().Code, 0) << shell.Transcript();
}

}  // namespace
}  // namespace qx::e2e
