#include "command/plugin/alias_file.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <map>

#include "base/io/stream.h"
#include "base/os/file.h"
#include "base/text/strings.h"
#include "support/testing.h"

namespace qx::command {
namespace {

constexpr std::string_view kExport = "export QX_PLUGIN_ALIASES_SOURCED=1\n";
constexpr std::string_view kOld = "export QX_PLUGIN_ALIASES_SOURCED=1\nalias gh=\"qx plugin run -- gh\"\n";
constexpr std::string_view kAddition =
    "unalias gh 2>/dev/null\nunset -f gh 2>/dev/null\ngh() {\n    qx plugin run -- gh \"$@\"\n}\n";

// What qx writes, spelt out here so that a change of it shows.
std::string function(std::string_view command) {
  return fmt::format("{0}() {{\n    qx plugin run -- {0} \"$@\"\n}}\n", command);
}
std::string aliasLine(std::string_view command) { return fmt::format("alias {0}=\"qx plugin run -- {0}\"\n", command); }

// Runs the body in a child, which may change what the test process must not, and gives its exit status.
int inChild(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class AliasFile : public ::testing::Test {
 protected:
  bool sourceable() const { return Shell(fmt::format("bash -n {0} && sh -n {0} && echo yes", file_)) == "yes\n"; }

  // What a clean shell makes of the file: each of bash -n and sh -n, what sourcing it in bash and in sh prints, and
  // what the command is in bash afterwards. The same text is judged once.
  std::string judged(std::string_view command) {
    const std::string key = MUST(os::ReadFile(file_)) + '\0' + std::string(command);
    if (const auto known = judgements_.find(key); known != judgements_.end()) return known->second;
    return judgements_[key] = Shell(fmt::format(
               R"(set +e; f={0} c={1}
bash -n "$f" && echo bash-n; sh -n "$f" && echo sh-n
env -i bash --norc --noprofile -c '. "$1"; if alias "$2" >/dev/null 2>&1; then echo alias; else type -t "$2"; fi' _ "$f" "$c" 2>&1
env -i sh -c '. "$1"' _ "$f" 2>&1; echo "sh $?")",
               file_, command));
  }

  const TempDir directory_;
  const std::string file_ = directory_ / "plugins.sh";
  const ScopedEnv shell_{"SHELL", "/bin/bash"};
  std::map<std::string, std::string> judgements_;
};

// Under a file-size limit at each byte of the new file, the write fails and leaves the old file whole, which the next
// run then adds to. A limit is held by every file of the process, the temporary beside it as well.
TEST_F(AliasFile, AWriteCutAtEachByteLeavesTheOldFile) {
  const std::string whole = std::string(kOld) + std::string(kAddition);
  for (size_t limit = 0; limit < whole.size(); ++limit) {
    SCOPED_TRACE(limit);
    directory_.Write("plugins.sh", kOld, 0644);
    EXPECT_EQ(inChild([&] {
                const rlimit size = {limit, limit};
                std::signal(SIGXFSZ, SIG_IGN);
                return setrlimit(RLIMIT_FSIZE, &size) == 0 && AddAliasCommand(directory_.Path(), "gh").ok() ? 0 : 1;
              }),
              1);
    EXPECT_EQ(MUST(os::ReadFile(file_)), kOld);
    EXPECT_TRUE(MUST(AddAliasCommand(directory_.Path(), "gh")).Written);
    EXPECT_EQ(MUST(os::ReadFile(file_)), whole);
    EXPECT_EQ(MUST(os::Stat(file_)).Permissions(), 0644U);
  }
  EXPECT_EQ(MUST(os::ReadDir(directory_.Path())), (std::vector<std::string>{"plugins.sh", "plugins.sh.lock"}));
}

// An append that an earlier version made with one write, or a write in place, cut at each of its bytes: the next run,
// for the same command or another, leaves a file that bash and sh read without a word, that wraps the command, and
// that still starts with all that was there before the cut. A run for the same command gives the file that the whole
// append would have, but for the lines that drop an old alias, which may then be there twice.
TEST_F(AliasFile, ARunAfterAWriteCutAtAnyByteLeavesAFileThatAShellSourcesSilently) {
  struct Case {
    std::string_view Name;
    std::string Before;
    std::string Shell;
    std::string Command;  // of the cut write
    std::string Addition;
  };
  const std::string fresh = std::string(kExport) + function("gh");
  const std::vector<Case> cases = {
      {"a new file", "", "/bin/bash", "gh", fresh},
      {"a file of the user's own", "# mine\n", "/bin/bash", "gh", fresh},
      {"a last line without its line break", "# mine", "/usr/bin/fish", "gh",
       "\n" + std::string(kExport) + aliasLine("gh")},
      {"an old alias line", std::string(kOld), "/bin/bash", "gh", std::string(kAddition)},
      {"another command", std::string(kExport) + function("aws"), "/bin/bash", "gh", function("gh")},
      // As two inits of one command at once could leave before the file was locked.
      {"the same command again", std::string(kExport) + function("aws"), "/bin/bash", "aws", function("aws")},
  };
  for (const Case& each : cases) {
    const ScopedEnv shell("SHELL", each.Shell);
    const bool functions = each.Shell == "/bin/bash";
    for (size_t cut = 0; cut <= each.Addition.size(); ++cut) {
      for (const std::string& command : {each.Command, std::string("glab")}) {
        SCOPED_TRACE(fmt::format("{}, cut at {}, then {}", each.Name, cut, command));
        const std::string left = each.Before + each.Addition.substr(0, cut);
        directory_.Write("plugins.sh", left, 0644);
        const AliasUpdate update = MUST(AddAliasCommand(directory_.Path(), command));
        const std::string now = MUST(os::ReadFile(file_));
        EXPECT_TRUE(now.starts_with(each.Before)) << now;
        EXPECT_TRUE(text::Contains(now, functions ? function(command) : aliasLine(command))) << now;
        EXPECT_EQ(judged(command), fmt::format("bash-n\nsh-n\n{}\nsh 0\n", functions ? "function" : "alias")) << now;
        // A run for a command that the file already wraps only drops the cut.
        const bool again = text::Contains(each.Before, function(command)) && cut < each.Addition.size();
        if (command == each.Command && each.Before != kOld) {
          EXPECT_EQ(now, each.Before + (again ? "" : each.Addition));
        }
        EXPECT_EQ(update.Text.empty(), now == left);
      }
    }
  }
}

// Only what qx would have written at that place is taken for a cut: a last line of the user's own stays, whole or
// without its line break, even where it starts as a line of ours does.
TEST_F(AliasFile, TheUsersOwnLastLineStays) {
  for (const std::string_view mine :
       {"# mine", "# mine (x)", "echo \"(a)\"", "export PATH", "unalias ls 2>/dev/null", "unalias ls 2>/dev/null\n",
        "unset -f ls", "alias ll='ls -l'", "ls -l\n", "myfn() {\n  echo\n}\n", "gh() { :; }"}) {
    SCOPED_TRACE(mine);
    const std::string left = std::string(kOld) + std::string(mine);
    directory_.Write("plugins.sh", left, 0644);
    ASSERT_OK(AddAliasCommand(directory_.Path(), "aws"));
    EXPECT_TRUE(MUST(os::ReadFile(file_)).starts_with(mine.ends_with('\n') ? left : left + "\n"));
    EXPECT_TRUE(sourceable());
  }
}

// A pipe, a device or an endless file is refused at once, before anything is changed, and so is a link, which the
// closing instructions would refuse as well. Nothing waits or grows.
TEST_F(AliasFile, WhatIsNoRegularFileOfOursIsRefusedBeforeAnyChange) {
  const TempDir elsewhere;
  const std::string target = elsewhere.Write("aliases", kOld, 0644);
  const struct {
    std::string_view Name;
    std::function<void()> Make;
    std::string_view Message;
  } cases[] = {
      {"a pipe", [&] { ASSERT_OK(os::Mkfifo(file_, 0644)); }, "because it's not a regular file"},
      {"a device", [&] { ASSERT_EQ(symlink("/dev/zero", file_.c_str()), 0); }, "because it's a symbolic link"},
      {"a link to a file", [&] { ASSERT_EQ(symlink(target.c_str(), file_.c_str()), 0); },
       "because it's a symbolic link"},
      {"a file of more than 1 MiB",
       [&] {
         directory_.Write("plugins.sh", kOld, 0644);
         ASSERT_EQ(truncate(file_.c_str(), (1 << 20) + 1), 0);
       },
       "is larger than 1 MiB"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.Name);
    ASSERT_OK(os::RemoveAll(file_));
    each.Make();
    const os::FileInfo before = MUST(os::Lstat(file_));
    for (const auto& attempt : {PlanAliasCommand, AddAliasCommand}) {
      const Result<AliasUpdate> update = attempt(directory_.Path(), "gh");
      ASSERT_FALSE(update.ok());
      EXPECT_THAT(update.error().Message(), ::testing::HasSubstr(each.Message));
    }
    const Result<std::string> read = ReadAliasFile(file_);
    ASSERT_FALSE(read.ok());
    EXPECT_THAT(read.error().Message(), ::testing::HasSubstr(each.Message));
    const os::FileInfo after = MUST(os::Lstat(file_));
    EXPECT_EQ(after.Inode, before.Inode);
    EXPECT_EQ(after.Size, before.Size);
  }
  EXPECT_EQ(MUST(os::ReadFile(target)), kOld);
}

// The closing instructions refuse a file that others may write; the plan finds that before anything else is changed.
// Where the success sentence is due instead, the file is not tested.
TEST_F(AliasFile, AFileThatTheInstructionsWouldRefuseIsRefusedFirst) {
  directory_.Write("plugins.sh", kOld, 0664);
  const Result<AliasUpdate> refused = PlanAliasCommand(directory_.Path(), "gh");
  ASSERT_FALSE(refused.ok());
  EXPECT_THAT(refused.error().Message(), ::testing::HasSubstr("its permissions are too broad"));
  directory_.Write("plugins.sh", std::string(kOld) + std::string(kAddition), 0664);
  const ScopedEnv sourced("QX_PLUGIN_ALIASES_SOURCED", "1");
  EXPECT_TRUE(MUST(PlanAliasCommand(directory_.Path(), "gh")).Text.empty());
}

// A file that cannot be renamed over, such as one mounted in its place (EBUSY), is written in place and keeps its
// mode; the plan has found that it can be.
TEST_F(AliasFile, AFileThatCannotBeRenamedOverIsWrittenInPlace) {
  const TempDir elsewhere;
  const std::string outside = elsewhere.Write("aliases", std::string(kOld) + "gh() {", 0640);
  directory_.Write("plugins.sh", "", 0644);
  const uid_t user = getuid();
  const int status = inChild([&] {
    // A mount of its own, in a user namespace of its own where the user stays who they are; the test process is left
    // as it was.
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !os::WriteFile("/proc/self/setgroups", "deny").ok() ||
        !os::WriteFile("/proc/self/uid_map", fmt::format("{0} {0} 1", user)).ok() ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(outside.c_str(), file_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      return 77;
    }
    if (!PlanAliasCommand(directory_.Path(), "gh").ok()) return 2;
    const Result<AliasUpdate> update = AddAliasCommand(directory_.Path(), "gh");
    if (!update.ok()) fmt::print(stderr, "{}\n", update.error());
    return update.ok() && update->Written ? 0 : 3;
  });
  if (status == 77) GTEST_SKIP() << "no user namespace with mounts here";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(MUST(os::ReadFile(outside)), std::string(kOld) + std::string(kAddition));
  EXPECT_EQ(MUST(os::Stat(outside)).Permissions(), 0640U);
  EXPECT_EQ(MUST(os::ReadFile(file_)), "");
}

// The same in a directory whose entries can be added but neither removed nor replaced (EPERM), such as an append-only
// one, and a missing file is made there in place; no temporary is named there, as none could be removed. Only root can
// make one, on a file system that has the attribute.
TEST_F(AliasFile, AFileInADirectoryThatTakesNoReplacementIsWrittenInPlace) {
  for (const bool exists : {true, false}) {
    SCOPED_TRACE(exists ? "an existing file" : "a missing file");
    ASSERT_OK(os::RemoveAll(file_));
    if (exists) directory_.Write("plugins.sh", kOld, 0644);
    const std::string chattr = fmt::format("chattr +a {} 2>/dev/null && echo set || true", directory_.Path());
    if (geteuid() != 0 || Shell(chattr).empty()) GTEST_SKIP() << "no append-only directory can be made here";
    const Result<AliasUpdate> planned = PlanAliasCommand(directory_.Path(), "gh");
    const Result<AliasUpdate> update = AddAliasCommand(directory_.Path(), "gh");
    const std::vector<std::string> names = MUST(os::ReadDir(directory_.Path()));
    Shell(fmt::format("chattr -a {}", directory_.Path()));
    ASSERT_OK(planned);
    ASSERT_OK(update);
    EXPECT_TRUE(update->Written);
    EXPECT_EQ(MUST(os::ReadFile(file_)),
              exists ? std::string(kOld) + std::string(kAddition) : std::string(kExport) + function("gh"));
    EXPECT_EQ(MUST(os::Stat(file_)).Permissions(), 0644U);
    EXPECT_THAT(names, ::testing::ElementsAre("plugins.sh", "plugins.sh.lock"));
  }
}

// Two inits at once each add their alias: neither replaces the file with its own addition alone.
TEST_F(AliasFile, TwoInitsAtOnceKeepBothAliases) {
  for (int round = 0; round < 20; ++round) {
    directory_.Write("plugins.sh", kOld, 0644);
    std::vector<pid_t> children;
    for (const char* command : {"aws", "glab"}) {
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) _exit(AddAliasCommand(directory_.Path(), command).ok() ? 0 : 1);
      children.push_back(child);
    }
    for (const pid_t child : children) {
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_EQ(status, 0);
    }
    const std::string now = MUST(os::ReadFile(file_));
    EXPECT_TRUE(text::Contains(now, "aws() {") && text::Contains(now, "glab() {") && now.starts_with(kOld)) << now;
  }
}

// The help's example names the file that qx writes, from the home directory where it is there.
TEST_F(AliasFile, TheSourceCommandOfTheHelpNamesTheFileThatIsWritten) {
  const TempDir home;
  const ScopedEnv homeVariable("HOME", home.Path());
  const ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
  const ScopedEnv chosen("QX_CONFIG_DIR", std::nullopt);
  EXPECT_EQ(SourceCommandWord(""), "\"source ~/.config/qx/plugins.sh\"");
  EXPECT_EQ(ShownConfigPath("", "plugins/gh.json"), "~/.config/qx/plugins/gh.json");
  EXPECT_EQ(ShownConfigPath("/my config", "plugins/gh.json"), "/my config/plugins/gh.json");
  home.Write(".qx/config", "{}");
  EXPECT_EQ(SourceCommandWord(""), "\"source ~/.qx/plugins.sh\"");
  EXPECT_EQ(SourceCommandWord(directory_.Path()), fmt::format("\"source {}\"", file_));
  EXPECT_EQ(SourceCommandWord("/my config"), "'source '\\''/my config/plugins.sh'\\'''");
  const ScopedEnv environment("QX_CONFIG_DIR", home / "elsewhere");
  EXPECT_EQ(SourceCommandWord(""), "\"source ~/elsewhere/plugins.sh\"");
}

}  // namespace
}  // namespace qx::command
