#include <fcntl.h>
#include <grp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "base/log/log.h"
#include "base/os/ending_signal.h"
#include "base/os/env.h"
#include "base/os/error.h"
#include "base/os/file.h"
#include "base/os/path.h"
#include "base/os/pending_file.h"
#include "base/os/process.h"
#include "base/os/socket.h"
#include "base/task/event.h"
#include "base/task/pool.h"
#include "base/task/thread.h"
#include "support/testing.h"

namespace qx {
namespace {

using namespace std::string_literals;

TEST(Reading, StopsAtTheLimit) {
  for (const auto& [text, most, fits] : {std::tuple{"abc", 3, true}, {"abcd", 3, false}, {"", 0, true}}) {
    io::StringReader input(text);
    EXPECT_EQ(io::ReadAtMost(input, most, "x").ok(), fits) << text;
  }
  // Whatever size it was told to expect, it reads one byte past the limit and no more.
  for (const size_t expected : {size_t{0}, size_t{3}, size_t{1} << 40}) {
    io::StringReader over("abcde");
    EXPECT_TRUE(io::ReadAtMost(over, 3, "x", expected).error().Is(io::ErrTooLarge));
    EXPECT_EQ(MUST(io::ReadAll(over)), "e");
  }
  io::StringReader lines("abc\nabc\r\nabcd\n");
  EXPECT_EQ(MUST(io::ReadLine(lines, 3)), "abc");
  EXPECT_TRUE(FailsWith(io::ReadLine(lines, 3), "the line is longer than 3 bytes"));
  EXPECT_TRUE(FailsWith(os::ReadFile("/dev/zero", 2 << 20), "/dev/zero is larger than 2 MiB"));
}

TEST(Path, Clean) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "."}, {"/../a//b/./", "/a/b"}, {"a/../../b", "../b"}, {"a/..", "."}};
  for (const auto& [given, clean] : cases) EXPECT_EQ(path::Clean(given), clean);
  EXPECT_EQ(path::Join("", "a", "/b"), "a/b");
  EXPECT_EQ(path::Dir("/a"), "/");
  EXPECT_EQ(path::Base("a/b/"), "b");
}

TEST(File, ReplaceLeavesNoTemporaryFileAndRemoveAllFollowsNoLink) {
  const TempDir dir;
  const std::string kept = dir.Write("kept/file", "old", 0644);
  ASSERT_OK(os::ReplaceFile(kept, "new"));
  EXPECT_EQ(MUST(os::Stat(kept)).Permissions(), 0600U);
  EXPECT_FALSE(os::ReplaceFile(dir / "kept", "onto a directory").ok());
  EXPECT_THAT(MUST(os::ReadDir(dir.Path())), ElementsAre("kept"));

  ASSERT_OK(os::MkdirAll(dir / "a/b/c"));
  ASSERT_EQ(symlink((dir / "kept").c_str(), (dir / "a/b/link").c_str()), 0);
  ASSERT_OK(os::RemoveAll(dir / "a"));
  EXPECT_FALSE(os::Exists(dir / "a"));
  EXPECT_EQ(MUST(os::ReadFile(kept)), "new");
  EXPECT_FALSE(os::ReadFile(kept + "\0.txt"s).ok());
}

// In a directory that takes new entries but neither removes nor replaces one, as an append-only one, a replacement
// fails before it names a temporary, which would stay there for good. Only root can make one.
TEST(File, AReplacementInADirectoryThatKeepsItsEntriesLeavesNothing) {
  const TempDir dir;
  const std::string kept = dir.Write("file", "old", 0600);
  if (geteuid() != 0 || system(fmt::format("chattr +a {} 2>/dev/null", dir.Path()).c_str()) != 0) {
    GTEST_SKIP() << "no append-only directory can be made here";
  }
  EXPECT_TRUE(os::KeepsEntries(dir.Path()));
  const Status replaced = os::ReplaceFile(kept, "new");
  const Status pending = [&]() -> Status {
    os::PendingFile file = QX_TRY(os::PendingFile::Create(kept));
    QX_TRY(file.Content().Write("new"));
    return file.Replace(kept, 0600);
  }();
  const std::vector<std::string> names = MUST(os::ReadDir(dir.Path()));
  EXPECT_EQ(system(fmt::format("chattr -a {}", dir.Path()).c_str()), 0);
  for (const Status& each : {replaced, pending}) {
    ASSERT_FALSE(each.ok());
    EXPECT_TRUE(os::HasCode(each.error(), EPERM)) << each.error().Message();
    EXPECT_THAT(each.error().Message(), HasSubstr(kept));
  }
  EXPECT_THAT(names, ElementsAre("file"));
  EXPECT_EQ(MUST(os::ReadFile(kept)), "old");
  EXPECT_FALSE(os::KeepsEntries(dir.Path()));
}

// A missing home directory is left missing, whichever of its descendants was asked for; other parents are made.
TEST(File, MkdirAllMakesNoHomeDirectory) {
  const TempDir dir;
  for (const std::string& home : {dir / "home", dir.Path() + "/home/"}) {
    const ScopedEnv variable("HOME", home);
    EXPECT_TRUE(
        FailsWith(os::MkdirAll(dir / "home/.config/qx"), "the home directory " + Quote(home) + " does not exist"));
    EXPECT_TRUE(FailsWith(os::MkdirAll(home), "does not exist"));
    EXPECT_FALSE(os::Exists(dir / "home"));
  }
  const ScopedEnv variable("HOME", dir / "home");
  ASSERT_OK(os::MkdirAll(dir / "other/home/a"));
  ASSERT_OK(os::Mkdir(dir / "home"));
  ASSERT_OK(os::MkdirAll(dir / "home/.config/qx"));
  EXPECT_TRUE(MUST(os::Stat(dir / "home/.config/qx")).IsDir());
}

// Without O_TMPFILE a killed writer leaves its temporary named, and the next write of any file of the directory takes
// it away, even once another process has its ID; never that of a writer still at work, however old, nor one whose lock
// is held, nor a young one whose writer may not have locked it yet, nor an entry that only looks alike.
TEST(File, ReplaceRemovesTheTemporariesOfDeadWritersOfEveryFile) {
  const TempDir dir;
  os::Process gone = MUST(os::Process::Start({.Args = {"true"}}));
  const int dead = gone.ID();
  MUST(gone.Wait());
  const int live = getpid();
  const std::pair<std::string, bool> names[] = {
      {fmt::format(".other.tmp-{}-abcdef", dead), false},
      {fmt::format(".a.tmp-b.tmp-{}-Q1w2E3", dead), false},
      {fmt::format(".other.tmp-{}-abcdef", live), true},
      {".other.tmp-ABCDEF", true},  // an older writer's, without its process
      {fmt::format("other.tmp-{}-abcdef", dead), true},
      {fmt::format(".other.tmp-{}-abc", dead), true},
      {fmt::format(".other.tmp-{}x-abcdef", dead), true},
  };
  for (const auto& [name, kept] : names) dir.Write(name, "secret");
  const std::string old = dir.Write(".old.tmp-ABCDEF", "secret");
  const std::string stuck = dir.Write(fmt::format(".stuck.tmp-{}-abcdef", live), "secret");
  const std::string reused = dir.Write(fmt::format(".reused.tmp-{}-abcdef", live), "secret");
  for (const std::string& path : {old, stuck, reused}) ASSERT_OK(os::SetModTime(path, time::Time::Now() - 2h));
  os::File atWork = MUST(os::File::Open(stuck));
  ASSERT_OK(atWork.Lock());
  // A writer whose process ID means nothing here, as in another PID namespace, and a directory.
  const std::string locked = dir.Write(fmt::format(".locked.tmp-{}-abcdef", dead), "secret");
  os::File held = MUST(os::File::Open(locked));
  ASSERT_OK(held.Lock());
  ASSERT_OK(os::Mkdir(dir / fmt::format(".dir.tmp-{}-abcdef", dead)));

  ASSERT_OK(os::ReplaceFile(dir / "config", "new"));
  std::vector<std::string> expected = {"config", path::Base(stuck), path::Base(locked),
                                       fmt::format(".dir.tmp-{}-abcdef", dead)};
  for (const auto& [name, kept] : names) {
    if (kept) expected.push_back(name);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(MUST(os::ReadDir(dir.Path())), expected);
}

// An unnamed pending file that replaces another is named for the moment before its rename, and holds its lock from the
// start: a sweep in another PID namespace, where its process ID means nothing, takes it only were it unlocked.
TEST(File, AnUnnamedPendingFileIsLockedForWhenItIsNamed) {
  const TempDir dir;
  os::PendingFile pending = MUST(os::PendingFile::Create(dir / "target"));
  if (!MUST(os::ReadDir(dir.Path())).empty()) GTEST_SKIP() << "the file system has no unnamed files";
  ASSERT_OK(pending.Content().Write("secret"));
  os::Process gone = MUST(os::Process::Start({.Args = {"true"}}));
  const int dead = gone.ID();
  MUST(gone.Wait());
  const std::string named = dir / fmt::format(".qx-partial-{}-abcdef", dead);
  ASSERT_OK(os::LinkUnnamed(pending.Content(), named));
  os::RemoveStaleTemps(dir.Path(), ".qx-partial-");
  EXPECT_TRUE(os::Exists(named));
}

// A writer of another user, as one that set its effective user to the sweeper's, still runs though the sweeper may not
// signal it: its process ID keeps its temporary in the moment before it takes the lock, as where there are no locks.
TEST(File, TheSweepKeepsTheTemporaryOfAWriterThatItMayNotSignal) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can run the sweep as a user without privilege";
  constexpr uid_t kNobody = 65534;
  const TempDir dir;
  os::Process gone = MUST(os::Process::Start({.Args = {"true"}}));
  const int dead = gone.ID();
  MUST(gone.Wait());
  const std::string theirs = dir.Write(fmt::format(".other.tmp-{}-abcdef", getpid()), "secret");
  const std::string ended = dir.Write(fmt::format(".other.tmp-{}-abcdef", dead), "secret");
  for (const std::string& path : {dir.Path(), theirs, ended}) ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);

  const pid_t sweeper = fork();
  ASSERT_GE(sweeper, 0);
  if (sweeper == 0) {
    const bool dropped = setgroups(0, nullptr) == 0 && setresgid(kNobody, kNobody, kNobody) == 0 &&
                         setresuid(kNobody, kNobody, kNobody) == 0;
    _exit(dropped && os::ReplaceFile(dir / "config", "new").ok() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(sweeper, &status, 0), sweeper);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(MUST(os::ReadDir(dir.Path())), (std::vector<std::string>{path::Base(theirs), "config"}));
}

TEST(File, RegularOpensRefusePipesAndLinksWithoutWaiting) {
  const TempDir dir;
  ASSERT_OK(os::Mkfifo(dir / "pipe"));
  for (const int flags : {O_RDONLY, O_WRONLY, O_RDWR | O_CREAT}) {
    const Result<os::File> opened = os::OpenRegular(dir / "pipe", flags);
    EXPECT_TRUE(!opened && opened.error().Is(os::ErrNotRegular)) << flags;
  }
  // A link swapped in after the caller's check, even to a regular file, is not followed.
  const std::string target = dir.Write("target", "planted");
  ASSERT_EQ(symlink(target.c_str(), (dir / "link").c_str()), 0);
  for (const int flags : {O_RDONLY, O_WRONLY, O_RDWR | O_CREAT}) {
    EXPECT_TRUE(FailsWith(os::OpenRegular(dir / "link", flags), "too many levels of symbolic links")) << flags;
  }
  EXPECT_EQ(MUST(os::ReadFile(target)), "planted");
  os::File file = MUST(os::OpenRegular(dir.Write("file", "abc")));
  EXPECT_EQ(fcntl(file.Descriptor(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(MUST(io::ReadAll(file)), "abc");
}

TEST(File, LockExcludesOthersUntilClosed) {
  const TempDir dir;
  os::File first = MUST(os::File::Open(dir.Write("lock", "")));
  os::File second = MUST(os::File::Open(dir / "lock"));
  ASSERT_OK(first.Lock());
  EXPECT_FALSE(MUST(second.TryLock()));
  ASSERT_OK(first.Close());
  EXPECT_TRUE(MUST(second.TryLock()));
}

TEST(Socket, WaitsEndWithTheContextAndADeadPeerIsAnError) {
  const TempDir dir;
  os::File listener = MUST(os::ListenUnix(dir / "s"));
  EXPECT_EQ(MUST(os::Stat(dir / "s")).Permissions(), 0600U);
  os::File client = MUST(os::DialUnix(dir / "s"));
  os::File server = MUST(os::Accept(listener));
  EXPECT_EQ(MUST(os::PeerOf(server)).ProcessID, getpid());

  client.SetContext(task::Context().WithTimeout(10ms));
  EXPECT_TRUE(io::ReadExactly(client, 1).error().Is(task::ErrDeadlineExceeded));
  EXPECT_TRUE(client.Write(std::string(8 << 20, 'x')).error().Is(task::ErrDeadlineExceeded));
  ASSERT_OK(client.Close());
  EXPECT_TRUE(FailsWith(server.Write("x"), "broken pipe"));

  os::Shutdown(listener);
  EXPECT_FALSE(os::Accept(listener).ok());
}

// A fault of the process's own, met while a temporary is armed, removes it and then ends the process with that signal,
// once: not again and again, and not going on past a breakpoint. An ignored signal stays ignored. Each runs in a child.
TEST(EndingSignal, AFaultDoesTheWorkAndEndsWithItsSignalOnce) {
  const TempDir directory;
  // Mapped past its end, where a read is a bus error.
  const std::string empty = directory.Write("empty", "");
  using Fault = void (*)(const char* empty);
  const std::pair<int, Fault> faults[] = {
    {SIGSEGV, [](const char*) { *static_cast<volatile int*>(nullptr) = 1; }},
    {SIGFPE,
     [](const char*) {
       volatile int zero = 0;
       volatile int dividend = 7;
       volatile int quotient = dividend / zero;
       (void)quotient;
     }},
    {SIGILL, [](const char*) { __builtin_trap(); }},
#if defined(__x86_64__) || defined(__i386__)
    {SIGTRAP, [](const char*) { asm volatile("int3"); }},
#endif
    {SIGBUS,
     [](const char* path) {
       const int descriptor = open(path, O_RDONLY);
       const auto* page = static_cast<volatile char*>(mmap(nullptr, 4096, PROT_READ, MAP_SHARED, descriptor, 0));
       (void)page[0];
     }},
    {SIGXCPU, [](const char*) { raise(SIGXCPU); }},
    {SIGRTMIN + 1, [](const char*) { raise(SIGRTMIN + 1); }},
    // One that reaches another thread than the one that armed the work.
    {SIGTERM, [](const char*) { std::thread([] { raise(SIGTERM); }).join(); }},
    {0, [](const char*) { raise(SIGPROF); }},
  };
  for (const auto& [number, fault] : faults) {
    SCOPED_TRACE(number);
    if (SanitizerOwns(number)) continue;
    const std::string secret = directory.Write("secret", "hunter2");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Ends a child that would loop, with a signal of its own.
      alarm(10);
      if (number == 0) std::signal(SIGPROF, SIG_IGN);
      const os::OnEndingSignal removal = os::OnEndingSignal::Remove(secret);
      fault(empty.c_str());
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (number == 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_TRUE(os::Exists(secret));
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << status;
      EXPECT_FALSE(os::Exists(secret));
    }
  }
}

// The handlers are there only while work is armed, and leave those of others alone.
TEST(EndingSignal, HandlesOnlyWhileArmedAndOnlyDefaults) {
  const auto handler = [](int number) {
    struct sigaction current = {};
    sigaction(number, nullptr, &current);
    return current.sa_handler;
  };
  const auto other = +[](int) {};
  std::signal(SIGUSR2, other);
  const auto before = [&](int number) { return SanitizerOwns(number) ? handler(number) : SIG_DFL; };
  {
    const os::OnEndingSignal armed = os::OnEndingSignal::Call([] {});
    for (const int number : {SIGXCPU, SIGSEGV, SIGSYS, SIGRTMIN, SIGRTMAX}) {
      if (SanitizerOwns(number)) {
        EXPECT_EQ(handler(number), before(number)) << number;
      } else {
        EXPECT_NE(handler(number), SIG_DFL) << number;
      }
    }
    EXPECT_EQ(handler(SIGUSR2), other);
    EXPECT_EQ(handler(SIGCHLD), SIG_DFL);
  }
  for (const int number : {SIGXCPU, SIGSEGV, SIGSYS, SIGRTMIN, SIGRTMAX}) {
    EXPECT_EQ(handler(number), before(number)) << number;
  }
  EXPECT_EQ(handler(SIGUSR2), other);
  std::signal(SIGUSR2, SIG_DFL);
}

TEST(Process, GetsOnlyWhatItIsGiven) {
  const os::Pipe ours = MUST(os::MakePipe());
  const auto previous = std::signal(SIGUSR1, SIG_IGN);
  const os::Command command{
      .Args = {"sh", "-c", fmt::format("echo $A; test -e /dev/fd/{} || kill -USR1 $$", ours.ReadEnd.Descriptor())},
      .Env = {{"A=1", "A=2"}}};
  const os::Output output = MUST(os::Capture(command));
  std::signal(SIGUSR1, previous);
  EXPECT_EQ(output.Stdout, "2\n");
  EXPECT_EQ(output.Exit.Signal, SIGUSR1);

  EXPECT_TRUE(FailsWith(os::Capture({.Args = {"true"}, .Env = {{"A=b\0c"s}}}), "contains NUL"));
  EXPECT_TRUE(os::Capture({.Args = {"no-such-program"}}).error().Is(os::ErrNotFound));
}

TEST(Process, CaptureNeitherDeadlocksNorOutlivesItsContext) {
  const std::string large(1 << 20, 'x');
  EXPECT_EQ(MUST(os::Capture({.Args = {"cat"}}, large)).Stdout.size(), large.size());
  EXPECT_EQ(MUST(os::Capture({.Args = {"sh", "-c", "exit 3"}}, large)).Exit.Code, 3);
  const os::Command silent{.Args = {"sh", "-c", "exec >/dev/null 2>&1; test $(wc -c) = 1048576"}};
  EXPECT_EQ(MUST(os::Capture(silent, large)).Exit.Code, 0);
  EXPECT_FALSE(os::Capture({.Args = {"sleep", "100"}}, "", task::Context().WithTimeout(10ms)).ok());
}

TEST(Task, NestedPoolsFinishAndTheFirstFailureWins) {
  std::atomic<int> calls = 0;
  ASSERT_OK(task::ForEach(100, 100,
                          [&](size_t) { return task::ForEach(100, 100, [&](size_t) { return ++calls, Status(); }); }));
  EXPECT_EQ(calls, 10'000);

  const auto halve = [](int n) -> Result<int> { return n % 2 == 0 ? Result<int>(n / 2) : Fail("odd {}", n); };
  EXPECT_THAT(MUST(task::Map(std::vector{2, 4, 6}, 3, halve)), ElementsAre(1, 2, 3));
  EXPECT_EQ(ErrorText(task::Map(std::vector{2, 3, 5}, 3, halve)), "odd 3");
}

TEST(Task, TheCallerDoesTheFirstWorkAndNewThreadsKeepEveryCPU) {
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::thread::id> doers(8);
  ASSERT_OK(task::ForEach(doers.size(), doers.size(), [&](size_t index) {
    doers[index] = std::this_thread::get_id();
    return Status();
  }));
  EXPECT_TRUE(doers[0] == caller);

  cpu_set_t mine;
  cpu_set_t theirs;
  ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
  bool ran = false;
  task::StartThread([&] { ran = sched_getaffinity(0, sizeof theirs, &theirs) == 0; }).join();
  ASSERT_TRUE(ran);
  EXPECT_TRUE(CPU_EQUAL(&mine, &theirs));
}

// Run as `thread-stack`, the program says how large the stack of a thread that it starts is.
[[gnu::constructor]] void sayThreadStack(int argc, char** argv) {
  if (argc != 2 || std::string_view(argv[1]) != "thread-stack") return;
  size_t size = 0;
  task::StartThread([&] {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
  }).join();
  std::printf("%zu\n", size);
  std::fflush(stdout);
  _exit(0);
}

// The stack of a thread follows no limit of the main thread's: a small one would not hold a TLS handshake, a large
// one would take address space by the gigabyte.
TEST(Task, AThreadsStackIsOfItsOwnSize) {
  for (const char* limit : {"64", "1048576"}) {
    // A limit above the hard one cannot be set, and is not tried.
    const std::string size =
        Shell(fmt::format("if ulimit -s {} 2>/dev/null; then exec {} thread-stack; fi", limit, MUST(os::Executable())));
    if (size.empty() && std::string_view(limit) != "64") continue;
    EXPECT_EQ(size, fmt::format("{}\n", 8 << 20)) << limit << " KiB";
  }
}

TEST(Task, AnExceptionOnTheCallersThreadWaitsForTheOthers) {
  // 1 while the helper's work runs, 2 once it is done: the batch that it uses must outlive it.
  std::atomic<int> helper = 0;
  const auto work = [&](size_t index) -> Status {
    if (index == 1) {
      helper = 1;
      std::this_thread::sleep_for(50ms);
      helper = 2;
      return {};
    }
    for (int waited = 0; helper == 0 && waited < 5000; ++waited) std::this_thread::sleep_for(1ms);
    throw std::runtime_error("from the work");
  };
  EXPECT_THROW((void)task::ForEach(2, 2, work), std::runtime_error);
  EXPECT_NE(helper, 1);
}

// Work given while other work runs gets a thread of its own; work given once some is done takes that thread, which
// still takes no signals.
TEST(Task, SpawnedWorkRunsAtOnceOnAThreadThatIsFreeOrANewOne) {
  const auto threads = [] {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
      found.push_back(std::stoi(entry.path().filename()));
    return found;
  };
  const std::vector<pid_t> before = threads();
  const task::Event gate;
  std::atomic<pid_t> held = 0;
  std::atomic<pid_t> beside = 0;
  const task::Event first = task::Spawn([&] {
    held = gettid();
    gate.Wait();
  });
  const task::Event second = task::Spawn([&] { beside = gettid(); });
  ASSERT_TRUE(second.WaitFor(1min));
  EXPECT_FALSE(first.IsSet());
  gate.Set();
  ASSERT_TRUE(first.WaitFor(1min));
  EXPECT_NE(held.load(), beside.load());

  bool reused = false;
  bool masked = false;
  for (int tries = 0; tries < 500 && !reused; ++tries) {
    std::atomic<pid_t> ran = 0;
    const task::Event third = task::Spawn([&] {
      ran = gettid();
      sigset_t blocked;
      masked = pthread_sigmask(SIG_BLOCK, nullptr, &blocked) == 0 && sigismember(&blocked, SIGTERM) == 1;
    });
    ASSERT_TRUE(third.WaitFor(1min));
    reused = ran == held || ran == beside || std::ranges::count(before, ran.load()) == 1;
    if (!reused) std::this_thread::sleep_for(2ms);  // the thread had not yet come back for more
  }
  EXPECT_TRUE(reused);
  EXPECT_TRUE(masked);
}

TEST(Task, CancellingAParentWakesItsChildren) {
  const task::Context parent = task::Context().WithCancel();
  const task::Context child = parent.WithTimeout(1h);
  const task::Event woken = task::Spawn([child] { EXPECT_TRUE(child.Sleep(1h).error().Is(task::ErrCanceled)); });
  EXPECT_FALSE(woken.WaitFor(5ms));
  parent.Cancel();
  EXPECT_TRUE(woken.WaitFor(1min));
}

TEST(Log, IsSilentUntilEnabled) {
  io::StringWriter output;
  log::SetOutput(&output);
  log::Error("unheard");
  log::SetLevel(log::Level::kDebug);
  log::Debug("request", {{"path", "/a b"}, {"dur", 12}, {"retry", false}});
  log::SetLevel(log::Level::kOff);
  log::SetOutput(nullptr);
  EXPECT_THAT(output.Text(),
              ::testing::MatchesRegex("[0-9]+:[0-9]+[AP]M \\| DEBUG \\| request dur=12 path=\"/a b\" retry=false\n"));
}

}  // namespace
}  // namespace qx
