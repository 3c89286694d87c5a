#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <tuple>

#include "base/os/env.h"
#include "base/os/file.h"
#include "base/os/path.h"
#include "base/text/strings.h"
#include "e2e/file_trace.h"
#include "e2e/harness.h"
#include "support/terminal.h"

namespace qx::e2e {
namespace {

constexpr char kFileRoute[] = "GET /api/v2/file/*/*/*";

bool isTemporary(std::string_view name) { return text::Contains(name, ".tmp-") || name.starts_with(".qx-partial"); }

// Files that a writer left while it was at work.
std::vector<std::string> temporariesIn(const std::string& directory) {
  std::vector<std::string> names = os::ReadDir(directory).value_or({});
  std::erase_if(names, [](const std::string& name) { return !isTemporary(name); });
  return names;
}

class FileSystemTest : public QxTest {
 protected:
  void SetUp() override {
    SignIn();
    Box().Seed.AddLogin(Box().Shared, "Db", "admin", "hunter2");
    Box().Seed.AddDocument(Box().Shared, "Notes", "notes.txt", std::string(200000, 'n'));
    MUST(os::Mkdir(Home + "/out"));
  }
};

// A size limit and a full disk are errors that name the file; what was being written is not left in part.
TEST_F(FileSystemTest, ASizeLimitOrAFullDiskFailsTheWriteAndLeavesNoPart) {
  Root.Write("home/template", std::string(20000, 't') + "{{ qx://Shared/Db/password }}");
  const std::string account = fmt::format("qx account add --address {} --email {} --secret-key {} --raw",
                                          Box().Service.URL(), Box().Owner.Email, Box().Owner.SecretKey.String());
  const std::string config = Home + "/.config/qx";
  const std::vector<std::string> kept = MUST(os::ReadDir(config));
  // Each limit, as a script's first line and as what goes before qx, for a file of at most so many KiB.
  const auto limits = [&](int kibibytes) {
    return std::vector<std::tuple<std::string, std::string, std::string>>{
        {fmt::format("ulimit -f {}", kibibytes), "", "file too large"},
        {"true", fmt::format("FULL_AT={} {}", kibibytes * 1024, FaultPreload()), "no space left on device"}};
  };
  const std::pair<int, std::string> commands[] = {
      {4, "qx inject -i template -o out/injected"},
      {4, "qx document get Notes -o out/notes"},
      {4, "qx document get Notes | cat"},
      {0, "qx read -o out/read qx://Shared/Db/password"},
      {0, account + " --shorthand limited --signin"},
      {0, "qx signin --raw"},
  };
  for (const auto& [kibibytes, command] : commands) {
    for (const auto& [first, before, says] : limits(kibibytes)) {
      const std::string script = fmt::format("{}\n{} {}", first, before, command);
      SCOPED_TRACE(script);
      const Outcome outcome = Sh(script, Box().Owner.Password + "\n");
      EXPECT_EQ(outcome.Code, 1) << outcome;
      EXPECT_THAT(outcome.Err, HasSubstr(says));
      // The file that could not be written, never its directory, and the configuration by its temporary's name.
      EXPECT_THAT(outcome.Err, Not(AnyOf(HasSubstr("write out:"), HasSubstr("tempfile \"" + config + "/config\""))));
      EXPECT_EQ(std::count(outcome.Err.begin(), outcome.Err.end(), '\n'), 1) << outcome.Err;
      EXPECT_THAT(MUST(os::ReadDir(Home + "/out")), IsEmpty());
      EXPECT_EQ(MUST(os::ReadDir(config)), kept);
      EXPECT_THAT(temporariesIn(Env["TMPDIR"]), IsEmpty());
    }
  }
  EXPECT_EQ(Ok({"inject", "-i", "template", "-o", "out/injected"}), Home + "/out/injected\n");
  EXPECT_EQ(MUST(os::ReadFile(Home + "/out/injected")), std::string(20000, 't') + "hunter2");
}

// A disk that fills while a file is replaced fails the write with the file replaced, not a temporary that never had
// a name, and says that the disk is full; the old file stays.
TEST_F(FileSystemTest, AFullDiskDuringAReplacementNamesTheFileReplaced) {
  const std::string config = Home + "/.config/qx/config";
  const std::string before = MUST(os::ReadFile(config));
  const std::string add = fmt::format("qx account add --address {} --email {} --secret-key {} --raw --shorthand full",
                                      Box().Service.URL(), Box().Owner.Email, Box().Owner.SecretKey.String());
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "with unnamed files" : "without unnamed files");
    const Outcome full = Sh(fmt::format("FULL_AT_WRITE=1 FULL_IN=/.config/qx/ {}{} {}", unnamed ? "" : "NO_TMPFILE=1 ",
                                        FaultPreload(), add),
                            Box().Owner.Password + "\n");
    EXPECT_EQ(full.Code, 1) << full;
    EXPECT_THAT(full.Err, HasSubstr("no space left on device"));
    EXPECT_EQ(std::count(full.Err.begin(), full.Err.end(), '\n'), 1) << full.Err;
    if (unnamed) {
      EXPECT_THAT(full.Err, AllOf(HasSubstr(Quote(config)), Not(HasSubstr(".tmp-")))) << full.Err;
    }
    EXPECT_EQ(MUST(os::ReadFile(config)), before);
    EXPECT_THAT(temporariesIn(Home + "/.config/qx"), IsEmpty());
  }
  // A directory that cannot grow refuses the unnamed file its name in the same way.
  if (system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  const Outcome named =
      Sh("strace -f -o /dev/null -e trace=linkat -e inject=linkat:error=ENOSPC " + add, Box().Owner.Password + "\n");
  EXPECT_EQ(named.Code, 1) << named;
  EXPECT_THAT(named.Err, AllOf(HasSubstr(Quote(config)), HasSubstr("no space left on device"), Not(HasSubstr(".tmp-"))))
      << named.Err;
  EXPECT_EQ(MUST(os::ReadFile(config)), before);
  EXPECT_THAT(temporariesIn(Home + "/.config/qx"), IsEmpty());
}

// A limit on open files is named as the cause wherever it is met.
TEST_F(FileSystemTest, TooManyOpenFilesIsTheCauseGiven) {
  // Without descriptors to spare, the sanitizers cannot read the memory map, and take sound objects for broken ones.
  if (kSanitized) GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
  int failed = 0;
  // Where it is met varies from run to run, so each is tried more than once.
  for (const int most : {5, 5, 6, 6, 6, 7, 7, 8}) {
    const Outcome outcome = Sh(fmt::format("ulimit -n {}; qx read qx://Shared/Db/password", most));
    SCOPED_TRACE(most);
    if (outcome.Code == 0) continue;
    ++failed;
    EXPECT_THAT(outcome.Err, testing::ContainsRegex("[Tt]oo many open files"));
    EXPECT_EQ(std::count(outcome.Err.begin(), outcome.Err.end(), '\n'), 1) << outcome.Err;
  }
  EXPECT_GT(failed, 0);
}

// The limit is ours alone: a child gets every signal's default action back.
TEST_F(FileSystemTest, ChildrenDoNotInheritTheIgnoredSizeSignal) {
  EXPECT_EQ(Ok({"run", "--", "grep", "SigIgn", "/proc/self/status"}), "SigIgn:\t0000000000000000\n");
}

// Where the file system has no unnamed files, a download to a file killed outright leaves a named temporary, which the
// next download into that directory removes. One that is printed has no name from the start.
TEST_F(FileSystemTest, KilledDownloadsLeaveNoNamedTemporaryBehind) {
  for (const std::string target : {"-o out/notes", "> out/printed"}) {
    HTTP().Inject({.Route = kFileRoute, .Does = sandbox::Fault::kStall});
    const Outcome killed =
        Sh(fmt::format(R"(NO_TMPFILE=1 {} qx document get Notes --force {} &
        for i in $(seq 600); do ls -l /proc/$!/fd | grep -q qx-partial && break; sleep 0.05; done
        kill -KILL $!; wait $!; ls -a {} | grep -c qx-partial)",
                       FaultPreload(), target, text::Contains(target, "-o") ? "out" : "\"$TMPDIR\""));
    // A download may be killed before its stall is met, which must not fall on the next one.
    HTTP().ClearFaults();
    EXPECT_EQ(killed.Out, text::Contains(target, "-o") ? "1\n" : "0\n") << killed;
  }
  ASSERT_THAT(temporariesIn(Home + "/out"), SizeIs(1));
  const Outcome again = Sh(fmt::format("NO_TMPFILE=1 {} qx document get Notes -o out/notes", FaultPreload()));
  EXPECT_EQ(again.Code, 0) << again;
  EXPECT_THAT(temporariesIn(Home + "/out"), IsEmpty());
  EXPECT_EQ(MUST(os::ReadFile(Home + "/out/notes")), std::string(200000, 'n'));
}

// Where files start unnamed, one that replaces a file is named for the moment before its rename. Killed then, it is
// the next writer into that directory that takes it away.
TEST_F(FileSystemTest, AKillBeforeTheRenameLeavesNothingForTheNextWriter) {
  if (system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  for (const std::string command : {"document get Notes", "read qx://Shared/Db/password"}) {
    SCOPED_TRACE(command);
    Root.Write("home/out/target", "old");
    const Outcome killed =
        Sh(fmt::format("strace -f --detach-on=execve -o /dev/null -e trace=rename,renameat,renameat2 -e "
                       "inject=rename,renameat,renameat2:signal=KILL "
                       "qx {} --force -o out/target",
                       command));
    EXPECT_NE(killed.Code, 0) << killed.Err;
    EXPECT_TRUE(MUST(os::ReadFile(Home + "/out/target")) == "old");
    ASSERT_THAT(temporariesIn(Home + "/out"), SizeIs(1));
    EXPECT_EQ(Sh("qx read -fo out/other qx://Shared/Db/password").Code, 0);
    EXPECT_THAT(temporariesIn(Home + "/out"), IsEmpty());
  }
}

// A sync that fails (EIO, as a failing disk gives) fails the write with its cause, and the old file stays: the content
// is synced before the rename. One that fails for the directory, after the rename, says that the new file may not last.
TEST_F(FileSystemTest, AFailedSyncIsReportedAndKeepsTheOldFile) {
  if (system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  const std::string account = fmt::format("account add --address {} --email {} --secret-key {} --raw --shorthand o",
                                          Box().Service.URL(), Box().Owner.Email, Box().Owner.SecretKey.String());
  const std::string config = Home + "/.config/qx/config";
  const std::string before = MUST(os::ReadFile(config));
  const std::string inject = "strace -f --detach-on=execve -o /dev/null -e trace=fsync,fdatasync -e inject=fsync,";
  for (const bool named : {false, true}) {
    const std::string preload = named ? "NO_TMPFILE=1 " + FaultPreload() + " " : "";
    for (const std::string command :
         {"document get Notes --force -o out/target", "read --force -o out/target qx://Shared/Db/password"}) {
      SCOPED_TRACE(preload + command);
      Root.Write("home/out/target", "old");
      const Outcome failed = Sh(fmt::format("{}{}fdatasync:error=EIO qx {}", preload, inject, command));
      EXPECT_EQ(failed.Code, 1) << failed;
      EXPECT_THAT(failed.Err, AllOf(HasSubstr("input/output error"), HasSubstr("out/target")));
      EXPECT_EQ(MUST(os::ReadFile(Home + "/out/target")), "old");
      EXPECT_THAT(temporariesIn(Home + "/out"), IsEmpty());

      // The content is synced again once it is found to replace a file, and then the directory.
      const Outcome directory = Sh(fmt::format("{}{}fdatasync:error=EIO:when=3+ qx {}", preload, inject, command));
      EXPECT_EQ(directory.Code, 1) << directory;
      EXPECT_THAT(directory.Err, AllOf(HasSubstr("may not outlast a power cut"), HasSubstr("input/output error")));
      EXPECT_NE(MUST(os::ReadFile(Home + "/out/target")), "old");
      EXPECT_THAT(temporariesIn(Home + "/out"), IsEmpty());
    }
    SCOPED_TRACE(preload + "account add");
    const Outcome added =
        Sh(fmt::format("{}{}fdatasync:error=EIO qx {}", preload, inject, account), Box().Owner.Password + "\n");
    EXPECT_EQ(added.Code, 1) << added;
    EXPECT_THAT(added.Err, HasSubstr("input/output error"));
    EXPECT_EQ(MUST(os::ReadFile(config)), before);
    EXPECT_THAT(temporariesIn(Home + "/.config/qx"), IsEmpty());
  }
}

// The writers that the crash matrix leaves out sync each file before it is put in place and its directory after: a
// template's output file; the first account of a new user, whose directories are synced into their parents; and its
// sign-out, whose session file's removal is followed by a sync of its directory. A warm read syncs nothing, as its
// session's time stamp is not synced.
TEST_F(FileSystemTest, TheOtherWritersSyncEachFileInPlaceAndAReadSyncsNothing) {
  if (system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  const std::string trace = Root / "trace";
  const std::string strace = fmt::format("strace -f -y -o {} -e trace=%file,write,fsync,fdatasync", trace);
  const Outcome templated = Sh(strace + " qx item template get Login -o out/login.json");
  ASSERT_EQ(templated.Code, 0) << templated;
  const FileTrace placed(MUST(os::ReadFile(trace)), Home);
  EXPECT_THAT(placed.Placed(), Contains(Home + "/out/login.json"));
  EXPECT_THAT(placed.Unsynced(), IsEmpty());

  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "with unnamed files" : "without unnamed files");
    const std::string preload = unnamed ? "" : "NO_TMPFILE=1 " + FaultPreload() + " ";
    const std::string home = Root / (unnamed ? "new" : "new-named");
    MUST(os::Mkdir(home));
    MUST(os::Mkdir(home + "/tmp"));
    const std::string user = fmt::format("HOME={0} TMPDIR={0}/tmp QX_ACCOUNT= {1}", home, preload);
    const Outcome added =
        Sh(fmt::format("{} {} qx account add --address {} --email {} --secret-key {} --shorthand new "
                       "--signin --raw >{}/token",
                       user, strace, Box().Service.URL(), Box().Owner.Email, Box().Owner.SecretKey.String(), home),
           Box().Owner.Password + "\n");
    ASSERT_EQ(added.Code, 0) << added;
    const FileTrace first(MUST(os::ReadFile(trace)), Home);
    EXPECT_THAT(first.Placed(), Contains(home + "/.config/qx/config"));
    EXPECT_THAT(first.Unsynced(), IsEmpty());
    const Outcome forgotten = Sh(fmt::format("QX_SESSION_{}=$(cat {}/token) {} {} qx signout --account new --forget",
                                             Box().Owner.UUID, home, user, strace));
    ASSERT_EQ(forgotten.Code, 0) << forgotten;
    const FileTrace signout(MUST(os::ReadFile(trace)), Home);
    EXPECT_THAT(signout.Placed(), Contains(home + "/.config/qx/config"));
    EXPECT_THAT(signout.Unsynced(), IsEmpty());
    EXPECT_THAT(MUST(os::ReadDir(fmt::format("{}/tmp/com.drummalin.qx.{}", home, geteuid()))), IsEmpty());
  }

  ASSERT_EQ(Sh("qx read qx://Shared/Db/password").Code, 0);
  const Outcome read = Sh(fmt::format(
      "strace -f -o {} -e trace=fsync,fdatasync,sync,syncfs,sync_file_range qx read qx://Shared/Db/password", trace));
  EXPECT_EQ(read.Out, "hunter2\n");
  EXPECT_THAT(text::Lines(MUST(os::ReadFile(trace))), Each(Not(HasSubstr("sync"))));
}

// The session's lifetime starts anew on each use. On a read-only file system it cannot, and that is what is said.
TEST_F(FileSystemTest, AReadOnlyTemporaryDirectoryIsTheCauseGiven) {
  const Outcome outcome = Sh(R"(unshare -m bash -c 'mount --bind "$TMPDIR" "$TMPDIR" &&
      mount -o remount,bind,ro "$TMPDIR" || exit 99; exec qx read qx://Shared/Db/password')");
  if (outcome.Code == 99) GTEST_SKIP() << "a read-only mount cannot be made here: " << outcome.Err;
  EXPECT_TRUE(Failed(outcome, "Unable to update timestamp for session file")) << outcome;
  EXPECT_TRUE(Failed(outcome, "read-only file system")) << outcome;
  EXPECT_THAT(outcome.Err, Not(HasSubstr("not currently signed in")));
}

// Every signal whose default ends the process takes the temporary with it, and then ends qx as it would have, whether
// the download was to be printed or saved.
TEST_F(FileSystemTest, SignalledDownloadsLeaveNothing) {
  std::vector<int> ending = {SIGHUP,    SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                             SIGFPE,    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                             SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) ending.push_back(number);
  std::erase_if(ending, SanitizerOwns);
  std::string numbers;
  std::string expected;
  for (const int number : ending) {
    numbers += fmt::format(" {}", number);
    expected += fmt::format("{} {} 0\n", number, 128 + number);
  }
  HTTP().Inject({.Route = kFileRoute, .Does = sandbox::Fault::kStall, .Times = sandbox::Fault::kAlways});
  for (const std::string target : {"-o out/notes", "> >(cat >/dev/null)"}) {
    SCOPED_TRACE(target);
    // Job control keeps the interrupt from being ignored, as it is for background jobs without it.
    const Outcome killed = Sh(fmt::format(R"(set -m; for signal in {}; do
          NO_TMPFILE=1 {} qx document get Notes --force {} &
          for i in $(seq 600); do [[ $(ls -l /proc/$!/fd) == *qx-partial* ]] && break; sleep 0.05; done
          sleep 0.1  # past the moment between the partial's open and the arming of its removal
          kill -$signal $!; wait $!; echo $signal $? $(ls -a out "$TMPDIR" | grep -c qx-partial)
        done)",
                                          numbers, FaultPreload(), target));
    EXPECT_EQ(killed.Out, expected) << killed;
  }
  HTTP().ClearFaults();
  // And one that head leaves with a broken pipe.
  const Outcome cut =
      Sh(fmt::format("NO_TMPFILE=1 {} qx document get Notes | head -c 5; echo; ls -a \"$TMPDIR\" | grep -c qx-partial",
                     FaultPreload()));
  EXPECT_EQ(cut.Out, "nnnnn\n0\n") << cut;
}

// Memory that runs out while a part is written ends qx in its one line, and the part goes with it.
TEST_F(FileSystemTest, RunningOutOfMemoryInTheMiddleOfADownloadLeavesNothing) {
  if (kSanitized) GTEST_SKIP() << "a checked build's allocator is not the one that the preload starves";
  const Outcome starved =
      Sh(fmt::format("STARVE_AFTER=.qx-partial NO_TMPFILE=1 {} qx document get Notes -o out/notes", FaultPreload()));
  EXPECT_EQ(starved.Code, 1) << starved;
  EXPECT_EQ(starved.Err, "out of memory\n");
  EXPECT_THAT(os::ReadDir(Home + "/out").value_or({}), IsEmpty());
}

// A writer that waits for the user's answer keeps its temporary, however old, while others write beside it; and the
// file that it is to replace stays until the new one takes its place, even if that fails.
TEST_F(FileSystemTest, AWaitingWriterKeepsItsTemporaryAndTheOldFileUntilTheNewOneIsInPlace) {
  const std::string read = fmt::format("NO_TMPFILE=1 {} qx read -o out/d qx://Shared/Db/password", FaultPreload());
  for (const bool lost : {false, true}) {
    SCOPED_TRACE(lost);
    Root.Write("home/out/d", "old");
    Terminal asked(CommandOf({"bash", "-c", read}));
    asked.Expect("File out/d already exists, overwrite it? [Y/n]");
    const std::vector<std::string> waiting = temporariesIn(Home + "/out");
    ASSERT_THAT(waiting, SizeIs(1));
    const std::string temporary = Home + "/out/" + waiting[0];
    const Outcome other =
        Sh(fmt::format("touch -d '2 hours ago' {}; NO_TMPFILE=1 {} qx read -fo out/e qx://Shared/Db/password",
                       temporary, FaultPreload()));
    EXPECT_EQ(other.Code, 0) << other;
    EXPECT_TRUE(os::Exists(temporary));
    if (lost) MUST(os::Remove(temporary));
    asked.SendLine("y");
    EXPECT_EQ(asked.Wait().Code, lost ? 1 : 0) << asked.Transcript();
    EXPECT_EQ(MUST(os::ReadFile(Home + "/out/d")), lost ? "old" : "hunter2");
    EXPECT_THAT(temporariesIn(Home + "/out"), IsEmpty());
  }
}

// A signal that ends qx while it asks whether to replace the file takes the waiting temporary with it, and the old
// file stays.
TEST_F(FileSystemTest, ASignalAtTheOverwriteQuestionLeavesTheOldFileAndNoTemporary) {
  const std::string read = fmt::format("NO_TMPFILE=1 {} exec qx read -o out/d qx://Shared/Db/password", FaultPreload());
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(number);
    Root.Write("home/out/d", "old");
    Terminal asked(CommandOf({"bash", "-c", read}));
    asked.Expect("File out/d already exists, overwrite it? [Y/n]");
    ASSERT_THAT(temporariesIn(Home + "/out"), SizeIs(1));
    ASSERT_EQ(kill(asked.ID(), number), 0);
    asked.Wait();
    EXPECT_EQ(MUST(os::ReadFile(Home + "/out/d")), "old");
    EXPECT_THAT(temporariesIn(Home + "/out"), IsEmpty());
  }
}

// In a shared sticky directory, root sweeps only its own regular files whose writer has ended: not another user's
// entries, and not one whose writer holds its lock from another PID namespace.
TEST_F(FileSystemTest, TheSweepTakesOnlyTheUsersOwnFilesOfEndedWriters) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can make entries that another user owns";
  const std::string shared = Root / "shared";
  MUST(os::Mkdir(shared, 0777));
  MUST(os::Chmod(shared, 01777));
  os::Process gone = MUST(os::Process::Start({.Args = {"true"}}));
  const int dead = gone.ID();
  MUST(gone.Wait());
  const auto entry = [&](std::string_view tail) { return fmt::format("{}/.qx-partial-{}-{}", shared, dead, tail); };
  for (const std::string& path : {entry("theirs"), entry("mine00"), entry("locked")}) MUST(os::WriteFile(path, "x"));
  MUST(os::Mkdir(entry("adir00")));
  for (const std::string& path : {entry("theirs"), entry("adir00")}) ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  os::File held = MUST(os::File::Open(entry("locked")));
  MUST(held.Lock());

  const Outcome wrote =
      Sh(fmt::format("NO_TMPFILE=1 {} qx read -o {}/r qx://Shared/Db/password", FaultPreload(), shared));
  EXPECT_EQ(wrote.Code, 0) << wrote;
  EXPECT_FALSE(os::Exists(entry("mine00")));
  for (const std::string& path : {entry("theirs"), entry("adir00"), entry("locked")}) {
    EXPECT_TRUE(os::Exists(path)) << path;
  }
}

// Where the file system has neither unnamed files nor hard links, as FAT, an output file is still named only once whole
// and never replaces one that is there unasked.
TEST_F(FileSystemTest, WithoutHardLinksOutputFilesAreStillPlaced) {
  const std::string read =
      fmt::format("NO_TMPFILE=1 NO_LINK=1 {} qx read -o out/read qx://Shared/Db/password", FaultPreload());
  EXPECT_EQ(Sh(read).Out, Home + "/out/read\n");
  Root.Write("home/out/read", "kept");
  EXPECT_TRUE(
      Failed(Sh(read), "cannot prompt for confirmation. Use the '-f' or '--force' flag to skip confirmation.\n"));
  EXPECT_EQ(MUST(os::ReadFile(Home + "/out/read")), "kept");
  EXPECT_EQ(Sh(read + " --force").Out, Home + "/out/read\n");
  EXPECT_EQ(MUST(os::ReadFile(Home + "/out/read")), "hunter2");
  EXPECT_THAT(temporariesIn(Home + "/out"), IsEmpty());
}

using MissingHomeTest = QxTest;

// A home directory that is not there stays so: the configuration cannot be kept, and the error says why.
TEST_F(MissingHomeTest, IsNeverMade) {
  Env["HOME"] = Root / "missing";
  const Outcome outcome = Qx({"plugin", "list"});
  EXPECT_TRUE(Failed(outcome, fmt::format("the home directory \"{}\" does not exist", Env["HOME"])));
  EXPECT_EQ(std::count(outcome.Err.begin(), outcome.Err.end(), '\n'), 1) << outcome.Err;
  EXPECT_FALSE(os::Exists(Env["HOME"]));
}

}  // namespace
}  // namespace qx::e2e
