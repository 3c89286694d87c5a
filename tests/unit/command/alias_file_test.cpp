#include "command/plugin/alias_file.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "base/os/file.h"
#include "base/text/strings.h"
#include "support/testing.h"

namespace qx::command {
namespace {

constexpr std::string_view kOld = "export QX_PLUGIN_ALIASES_SOURCED=1\nalias gh=\"qx plugin run -- gh\"\n";
constexpr std::string_view kAddition =
    "unalias gh 2>/dev/null\nunset -f gh 2>/dev/null\ngh() {\n    qx plugin run -- gh \"$@\"\n}\n";

class AliasFile : public ::testing::Test {
 protected:
  bool sourceable() const { return Shell(fmt::format("bash -n {0} && sh -n {0} && echo yes", file_)) == "yes\n"; }

  const TempDir directory_;
  const std::string file_ = directory_ / "plugins.sh";
  const ScopedEnv shell_{"SHELL", "/bin/bash"};
};

// Under a file-size limit at each byte of the new file, the write fails and leaves the old file whole, which the next
// run then adds to. A limit is held by every file of the process, the temporary beside it as well.
TEST_F(AliasFile, AWriteCutAtEachByteLeavesTheOldFile) {
  const std::string whole = std::string(kOld) + std::string(kAddition);
  for (size_t limit = 0; limit < whole.size(); ++limit) {
    SCOPED_TRACE(limit);
    directory_.Write("plugins.sh", kOld, 0644);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const rlimit size = {limit, limit};
      std::signal(SIGXFSZ, SIG_IGN);
      _exit(setrlimit(RLIMIT_FSIZE, &size) == 0 && AddAliasCommand(directory_.Path(), "gh").ok() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(status, 1 << 8);
    EXPECT_EQ(MUST(os::ReadFile(file_)), kOld);
    EXPECT_TRUE(MUST(AddAliasCommand(directory_.Path(), "gh")).Written);
    EXPECT_EQ(MUST(os::ReadFile(file_)), whole);
    EXPECT_EQ(MUST(os::Stat(file_)).Permissions(), 0644U);
  }
  EXPECT_EQ(MUST(os::ReadDir(directory_.Path())), (std::vector<std::string>{"plugins.sh", "plugins.sh.lock"}));
}

// An earlier version appended with one write; what a cut of it left, such as a last line "gh() {", is dropped, so that
// the file can be sourced again. The user's own lines, however they end, stay.
TEST_F(AliasFile, ARunAfterAnAppendCutShortLeavesAFileThatAShellCanSource) {
  for (size_t cut = 0; cut < kAddition.size(); ++cut) {
    SCOPED_TRACE(cut);
    const std::string left = std::string(kOld) + std::string(kAddition.substr(0, cut));
    directory_.Write("plugins.sh", left, 0644);
    ASSERT_OK(AddAliasCommand(directory_.Path(), "gh"));
    const std::string now = MUST(os::ReadFile(file_));
    EXPECT_TRUE(sourceable()) << now;
    EXPECT_TRUE(now.starts_with(kOld) && now.ends_with("gh() {\n    qx plugin run -- gh \"$@\"\n}\n")) << now;
  }
  for (const std::string_view mine : {"# mine", "# mine (x)", "echo \"(a)\"", "export PATH"}) {
    const std::string left = std::string(kOld) + std::string(mine);
    directory_.Write("plugins.sh", left, 0644);
    ASSERT_OK(AddAliasCommand(directory_.Path(), "gh"));
    EXPECT_TRUE(MUST(os::ReadFile(file_)).starts_with(left + "\n")) << mine;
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

// A link stays a link: the file that it names is replaced whole, in its own directory, and keeps its mode.
TEST_F(AliasFile, ALinkedFileIsWrittenWholeWhereTheLinkLeads) {
  const TempDir elsewhere;
  const std::string target = elsewhere.Write("aliases", kOld, 0640);
  ASSERT_EQ(symlink(target.c_str(), file_.c_str()), 0);
  EXPECT_TRUE(MUST(AddAliasCommand(directory_.Path(), "gh")).Written);
  EXPECT_TRUE(MUST(os::Lstat(file_)).IsSymlink());
  EXPECT_EQ(MUST(os::ReadFile(target)), std::string(kOld) + std::string(kAddition));
  EXPECT_EQ(MUST(os::Stat(target)).Permissions(), 0640U);
  EXPECT_EQ(MUST(os::ReadDir(elsewhere.Path())), std::vector<std::string>{"aliases"});
}

}  // namespace
}  // namespace qx::command
