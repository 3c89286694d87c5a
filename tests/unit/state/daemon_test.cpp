#include "state/daemon/daemon.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include "base/io/stream.h"
#include "base/os/env.h"
#include "base/os/path.h"
#include "base/os/process.h"
#include "base/os/socket.h"
#include "base/task/event.h"
#include "base/task/pool.h"
#include "base/text/strings.h"
#include "platform/rpc/frame.h"
#include "platform/rpc/rpc.h"
#include "records/model/item.h"
#include "records/model/keysets.h"
#include "records/model/overview.h"
#include "records/model/vault.h"
#include "records/seen/seen.h"
#include "state/cache/cache.h"
#include "state/cache/in_memory.h"
#include "state/daemon/backend.h"
#include "state/daemon/memory_cache.h"
#include "state/daemon/pid_file.h"
#include "state/daemon/socket.h"
#include "unit/state/home.h"

namespace qx::daemon {
namespace {

// StartDaemonProcess runs this very program, so it answers to "daemon" as qx does. "command" stands for any other.
[[gnu::constructor]] void actAsQx(int argc, char** argv) {
  const std::string_view name = argc > 1 ? argv[1] : "";
  if (name == "command") _exit(!StartDaemonProcess(ForkMode::kBackground));
  if (name != "daemon") return;
  if (argc == 2) {
    const Limits limits = {
        .Idle = time::ParseDuration(os::Getenv("TEST_DAEMON_IDLE_LIMIT")).value_or(kIdleLimit),
        .Connections = static_cast<size_t>(text::ParseInt(os::Getenv("TEST_DAEMON_CONNECTIONS")).value_or(100)),
        .Held = static_cast<size_t>(text::ParseInt(os::Getenv("TEST_DAEMON_HELD")).value_or(kMaxHeld)),
    };
    RunDaemon(os::Stdout(), time::ParseDuration(os::Getenv("TEST_DAEMON_TIMEOUT")).value_or(1min), limits);
    _exit(0);
  }
  _exit(!StartDaemonProcess(ForkMode::kForeground));
}

bool eventually(const std::function<bool()>& condition) {
  for (const time::Stopwatch waited; waited.Elapsed() < 30s; usleep(2000)) {
    if (condition()) return true;
  }
  return false;
}

// A daemon of its own, ready for calls, and its resident size at rest.
struct MeasuredDaemon {
  os::Process Process;
  int64_t Before = 0;
  int64_t Memory(std::string_view field) const { return ProcessMemory(field, std::to_string(Process.ID())); }
};

MeasuredDaemon startMeasured() {
  MeasuredDaemon daemon{.Process = MUST(os::Process::Start({.Args = {MUST(os::Executable()), "daemon"}}))};
  EXPECT_TRUE(eventually([] { return NewRPCBackend().ok(); }));
  daemon.Before = daemon.Memory("VmRSS:");
  return daemon;
}

class Daemon : public InOwnHome {
 protected:
  ~Daemon() override {
    for (const pid_t id : Running()) kill(id, SIGKILL);
  }

  // The processes that work in this test's session directory.
  std::vector<pid_t> Running() const {
    std::vector<pid_t> found;
    for (const std::string& name : MUST(os::ReadDir("/proc"))) {
      if (os::ReadLink("/proc/" + name + "/cwd").value_or("").starts_with(home_ / "com."))
        found.push_back(std::stoi(name));
    }
    return found;
  }

  pid_t Start() {
    EXPECT_TRUE(MUST(StartDaemonProcess(ForkMode::kBackground)));
    EXPECT_TRUE(eventually([] { return NewRPCBackend().ok(); }));
    return std::stoi(MUST(os::ReadFile(MUST(PIDFile::Path()))));
  }

  // Runs a daemon that has to leave within seconds, having given its lock up, and gives what it printed.
  std::string RunUntilItLeaves(std::vector<std::string> args) {
    const os::File log = MUST(os::File::Open(home_ / "log", O_WRONLY | O_CREAT | O_TRUNC));
    os::Process process = MUST(os::Process::Start({.Args = std::move(args), .Stdout = &log}));
    const Result<os::ExitStatus> ended = process.Wait(task::Context().WithTimeout(10s));
    if (!ended) process.Signal(SIGKILL);
    EXPECT_TRUE(ended.ok()) << ended.error().Message();
    EXPECT_TRUE(ended && ended->Success());
    EXPECT_FALSE(MUST(PIDFile::IsHeld()));
    return MUST(os::ReadFile(log.Name()));
  }

  // The cache of a command that has just fetched the overview.
  std::unique_ptr<cache::Cache> NextCommand(std::string user = "U") {
    auto built = std::make_unique<cache::Cache>(MUST(NewRPCBackend()),
                                                std::make_shared<model::AccountOverview>(overview_), user);
    built->Cleanup();
    return built;
  }

  static model::Vault Vault(std::string uuid, uint64_t acl = 32) {
    model::Vault vault;
    vault.UUID = uuid;
    vault.AttrVersion = vault.ContentVersion = 5;
    vault.CombinedAccess = {.AccessVersion = 5, .ACL = acl};
    return vault;
  }

  model::AccountOverview overview_ = {.KeysetVersion = 7, .Vaults = {{"v", "U", 5, 5, 5}}};
};

TEST_F(Daemon, TwentyCommandsLeaveOneThatHoldsNoPipe) {
  // The pipeline ends only once nobody holds its pipe, as descriptor 1 or 7.
  Shell(fmt::format("for i in $(seq 20); do {} command 7>&1 & done | cat", MUST(os::Executable())));
  EXPECT_TRUE(eventually([&] { return Running().size() == 1 && NewRPCBackend().ok(); }));
  EXPECT_EQ(MUST(os::ReadFile(MUST(PIDFile::Path()))), std::to_string(Running().at(0)));
  EXPECT_EQ(MUST(os::Stat(MUST(SocketPath()))).Permissions(), 0600);
  EXPECT_FALSE(MUST(StartDaemonProcess(ForkMode::kBackground)));
}

TEST_F(Daemon, ReportsItsCallsAndLeavesWhenTheyStop) {
  const ScopedEnv timeout("TEST_DAEMON_TIMEOUT", "1s");
  const os::File log = MUST(os::File::Open(home_ / "log", O_WRONLY | O_CREAT));
  os::Process process = MUST(os::Process::Start({.Args = {MUST(os::Executable()), "daemon"}, .Stdout = &log}));
  ASSERT_TRUE(eventually([] { return NewRPCBackend().ok(); }));

  const auto backend = MUST(NewRPCBackend());
  for (const char* key : {"/u/vaults/b/vault", "/u/w", "/v/keysets", "/a"}) {
    ASSERT_OK(backend->Set(key, "data"));
    usleep(300'000);
  }
  EXPECT_TRUE(MUST(backend->KeepAll({"/u/vaults/a/", "/u/keysets", "/u/vaults", "/u/w"})));
  EXPECT_EQ(MUST(backend->Get("/u/vaults/b/vault")), "data");
  EXPECT_EQ(MUST(backend->Get("/v/keysets")), "");
  EXPECT_FALSE(MUST(backend->KeepAll({""})));
  EXPECT_TRUE(MUST(backend->Remove("/u/w")));
  EXPECT_FALSE(MUST(backend->Remove("/u/w")));

  EXPECT_TRUE(MUST(process.Wait()).Success());
  EXPECT_FALSE(os::Exists(MUST(PIDFile::Path())));
  EXPECT_FALSE(os::Lstat(MUST(SocketPath())).ok());
  const std::string output = MUST(os::ReadFile(log.Name()));
  EXPECT_THAT(output, StartsWith("Starting cleanup process.\nStarting cache process.\nTimeout set to 1s.\n"));
  EXPECT_THAT(output,
              HasSubstr("Saving \"/a\": 4 bytes\nKeepAll (2 removed)\nLooking up \"/u/vaults/b/vault\": hit\n"));
  EXPECT_THAT(output, EndsWith("Removing \"/u/w\"\nExit.\n"));
}

// Asked to end by a signal, the daemon removes its socket and PID file at once, and ends as the signal would have ended
// it. Files that a newer daemon put at their paths, once a job had removed its own, stay.
TEST_F(Daemon, RemovesItsOwnFilesWhenASignalEndsIt) {
  const std::string pidFile = MUST(PIDFile::Path());
  const std::string socket = MUST(SocketPath());
  const auto start = [&] {
    os::Process process = MUST(os::Process::Start({.Args = {MUST(os::Executable()), "daemon"}}));
    EXPECT_TRUE(eventually(
        [&] { return NewRPCBackend().ok() && os::ReadFile(pidFile).value_or("") == std::to_string(process.ID()); }));
    return process;
  };
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    os::Process process = start();
    const time::Stopwatch since;
    process.Signal(signal);
    ASSERT_TRUE(eventually([&] { return !os::Exists(pidFile) && !os::Lstat(socket).ok(); }));
    EXPECT_LT(since.Elapsed(), 100ms);
    EXPECT_EQ(MUST(process.Wait()).Signal, signal);
  }

  os::Process first = start();
  ASSERT_OK(os::Remove(pidFile));
  ASSERT_OK(os::Remove(socket));
  os::Process second = start();
  first.Signal(SIGTERM);
  EXPECT_EQ(MUST(first.Wait()).Signal, SIGTERM);
  EXPECT_EQ(MUST(os::ReadFile(pidFile)), std::to_string(second.ID()));
  ASSERT_OK(MUST(NewRPCBackend())->Set("k", "v"));
  EXPECT_EQ(MUST(MUST(NewRPCBackend())->Get("k")), "v");
  second.Signal(SIGTERM);
  EXPECT_EQ(MUST(second.Wait()).Signal, SIGTERM);
  EXPECT_FALSE(os::Exists(pidFile));
}

// A signal that comes at any call of the daemon's start, as it makes its PID file and its socket, still has both
// removed: strace sends it at each call in turn, from the PID file's opening to the look that notes the socket.
TEST_F(Daemon, RemovesItsOwnFilesWhenASignalComesAsItStarts) {
  if (kSanitized) GTEST_SKIP() << "the checked build adds nothing to a signal at each call but time";
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  const std::string pidFile = MUST(PIDFile::Path());
  const std::string socket = MUST(SocketPath());
  const std::string trace = home_ / "trace";
  const auto run = [&](std::vector<std::string> options) {
    std::vector<std::string> args = {"strace", "-qq"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {MUST(os::Executable()), "daemon"});
    return MUST(os::Process::Start({.Args = std::move(args)}));
  };

  os::Process whole = run({"-o", trace});
  ASSERT_TRUE(eventually([] { return NewRPCBackend().ok(); }));
  kill(std::stoi(MUST(os::ReadFile(pidFile))), SIGTERM);
  ASSERT_EQ(MUST(whole.Wait(task::Context().WithTimeout(10s))).Signal, SIGTERM);
  // Each call of the start, numbered as strace counts it, apart for each kind: from the first that names the PID file
  // to the first after the listen that names the socket.
  std::vector<std::pair<std::string, int>> calls;
  std::map<std::string, int> counted;
  bool started = false;
  bool listening = false;
  bool noted = false;
  for (const std::string& line : text::Split(MUST(os::ReadFile(trace)), "\n")) {
    const size_t open = line.find('(');
    if (open == std::string::npos || !std::isalpha(static_cast<unsigned char>(line[0]))) continue;
    const std::string call = line.substr(0, open);
    const int nth = ++counted[call];
    started = started || line.find(pidFile) != std::string::npos;
    if (started) calls.emplace_back(call, nth);
    noted = listening && line.find(socket) != std::string::npos;
    if (noted) break;
    listening = listening || (started && call == "listen");
  }
  ASSERT_TRUE(noted) << "a trace from the PID file to the socket";

  std::string left;
  for (const auto& [call, nth] : calls) {
    os::Process process = run({"-o", "/dev/null", "-e", fmt::format("inject={}:signal=TERM:when={}", call, nth)});
    const Result<os::ExitStatus> ended = process.Wait(task::Context().WithTimeout(10s));
    if (!ended) process.Signal(SIGKILL);
    for (const std::string& file : {pidFile, socket}) {
      if (!os::Lstat(file).ok()) continue;
      left += fmt::format("{} after a signal at {} #{}\n", path::Base(file), call, nth);
      ASSERT_OK(os::Remove(file));
    }
    EXPECT_TRUE(ended && ended->Signal == SIGTERM) << call << " #" << nth;
  }
  EXPECT_EQ(left, "");
}

TEST_F(Daemon, ReplacesOnlyASocket) {
  const ScopedEnv path("QX_SOCK", home_.Write("precious", "data"));
  EXPECT_FALSE(Listen().ok());
  EXPECT_EQ(MUST(os::ReadFile(home_ / "precious")), "data");
}

// It would hold the lock for a day, and no daemon that could listen would start meanwhile.
TEST_F(Daemon, ThatCannotListenLeavesAtOnceAndIsReplacedOnceItCan) {
  const std::string socket = home_ / "socket";
  const ScopedEnv path("QX_SOCK", socket);
  const ScopedEnv timeout("TEST_DAEMON_TIMEOUT", "1h");
  for (const char* obstacle : {"mkdir", "mkfifo", "touch"}) {
    SCOPED_TRACE(obstacle);
    Shell(fmt::format("{} {}", obstacle, socket));
    const std::string output = RunUntilItLeaves({MUST(os::Executable()), "daemon"});
    EXPECT_THAT(output, StartsWith("Starting cleanup process.\nStarting cache process.\n")) << obstacle;
    EXPECT_THAT(output, HasSubstr(socket)) << obstacle;
    EXPECT_THAT(output, Not(HasSubstr("Timeout set"))) << obstacle;
    EXPECT_THAT(output, EndsWith("\nExit.\n")) << obstacle;
    Shell(fmt::format("rm -d {}", socket));
  }
  Start();
  NextCommand()->SetEncryptedKeysets({.Version = 7});
  EXPECT_TRUE(NextCommand()->EncryptedKeysets());
}

// Under a hard limit of open files that leaves no room for a connection, it would close each at once and hold the lock
// for a day. It leaves, and a daemon started without that limit serves.
TEST_F(Daemon, WithNoRoomForAConnectionLeavesAtOnce) {
  const ScopedEnv timeout("TEST_DAEMON_TIMEOUT", "1h");
  for (const int limit : {64, 20}) {
    SCOPED_TRACE(limit);
    const std::string output = RunUntilItLeaves(
        {"sh", "-c", fmt::format("ulimit -n {} && exec \"$0\" daemon", limit), MUST(os::Executable())});
    EXPECT_THAT(output, HasSubstr(fmt::format("Couldn't serve: a limit of {} open files (ulimit -n)", limit)));
    EXPECT_THAT(output, EndsWith("\nExit.\n"));
  }
  Start();
  NextCommand()->SetEncryptedKeysets({.Version = 7});
  EXPECT_TRUE(NextCommand()->EncryptedKeysets());
}

TEST_F(Daemon, OfAnotherUserIsNeitherServedNorBelieved) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can become another user";
  ASSERT_OK(os::Chmod(home_.Path(), 0777));
  os::File listener = MUST(Listen());
  ASSERT_OK(os::Chmod(listener.Name(), 0777));
  const pid_t stranger = fork();
  if (stranger == 0) _exit(setuid(65534) == 0 && FailsWith(NewRPCBackend(), "belongs to user 0") ? 0 : 1);
  listener.SetContext(task::Context().WithTimeout(30s));
  EXPECT_TRUE(FailsWith(daemon::Accept(listener), "belongs to user 65534"));
  int status = -1;
  waitpid(stranger, &status, 0);
  EXPECT_EQ(status, 0);
}

TEST_F(Daemon, StoppedOrKilledCostsOneWaitAndIsReplaced) {
  const pid_t first = Start();
  NextCommand()->SetEncryptedKeysets({.Version = 7});
  const auto connected = NextCommand();

  kill(first, SIGSTOP);
  ASSERT_TRUE(
      eventually([&] { return text::Contains(MUST(os::ReadFile(fmt::format("/proc/{}/stat", first))), ") T "); }));
  const time::Stopwatch stopwatch;
  const auto stalled = NextCommand();
  ASSERT_OK(task::ForEach(100, 10, [&](size_t) { return stalled->EncryptedKeysets() ? Fail("a hit") : Status(); }));
  EXPECT_LT(stopwatch.Elapsed(), 8s);
  EXPECT_FALSE(MUST(NewRPCBackend())->Set("larger than the socket's buffer", std::string(8 << 20, 'x')).ok());

  kill(first, SIGKILL);
  ASSERT_TRUE(eventually([] { return !MUST(PIDFile::IsHeld()) && !NewRPCBackend().ok(); }));
  connected->SetEncryptedKeysets({.Version = 7});
  EXPECT_FALSE(connected->EncryptedKeysets());
  EXPECT_NE(Start(), first);
}

TEST_F(Daemon, ThatTalksNonsenseIsAMiss) {
  using namespace std::string_literals;
  os::File listener = MUST(Listen());
  for (const std::string& nonsense : {"HTTP/1.1 400 Bad Request\r\n"s, "\x01\0\0\0x"s, "\x08\0\0\0who?\0\0\0\0"s,
                                      "\x09\0\0\0\x01\0\0\0\0\0\0\0{"s, "\xff\xff\0\0"s}) {
    cache::Cache cache(MUST(NewRPCBackend()), std::make_shared<model::AccountOverview>(overview_), "U");
    os::File connection = MUST(daemon::Accept(listener));
    ASSERT_OK(connection.Write(nonsense));
    EXPECT_FALSE(cache.EncryptedKeysets());
  }
}

// Past its limit the daemon closes a new connection at once, which its command takes as a miss. A connection that
// idles, or stops partway through a frame, is closed after the idle limit; the daemon serves on.
TEST_F(Daemon, RefusesWhatItCannotServeAndClosesWhatStalls) {
  const ScopedEnv connections("TEST_DAEMON_CONNECTIONS", "3");
  const ScopedEnv idleLimit("TEST_DAEMON_IDLE_LIMIT", "2s");
  os::Process process = MUST(os::Process::Start({.Args = {MUST(os::Executable()), "daemon"}}));
  ASSERT_TRUE(eventually([] { return NewRPCBackend().ok(); }));
  NextCommand()->SetEncryptedKeysets({.Version = 7});

  const std::string path = MUST(SocketPath());
  os::File idle = MUST(os::DialUnix(path));
  os::File partial = MUST(os::DialUnix(path));
  ASSERT_OK(partial.Write(std::string("\0\0\0\x10 a quarter of a GiB", 24)));
  const auto served = NextCommand();
  EXPECT_TRUE(served->EncryptedKeysets());
  const time::Stopwatch refusedIn;
  EXPECT_FALSE(NextCommand()->EncryptedKeysets());
  EXPECT_LT(refusedIn.Elapsed(), 500ms) << "a refused connection should cost no wait";

  for (os::File* stalled : {&idle, &partial}) {
    stalled->SetContext(task::Context().WithTimeout(20s));
    char byte = 0;
    EXPECT_EQ(MUST(stalled->Read({&byte, 1})), 0U);
  }
  EXPECT_GE(refusedIn.Elapsed(), 1s);
  EXPECT_TRUE(NextCommand()->EncryptedKeysets());
  kill(process.ID(), SIGKILL);
  Ignore(process.Wait());
}

// One loop serves every client. Clients that never take a large reply cost no copy of it each, and one that sends
// calls without a pause holds up no other.
TEST_F(Daemon, NoClientMultipliesAReplyOrHoldsUpTheOthers) {
  const os::File log = MUST(os::File::Open(home_ / "log", O_WRONLY | O_CREAT));
  os::Process process = MUST(os::Process::Start({.Args = {MUST(os::Executable()), "daemon"}, .Stdout = &log}));
  ASSERT_TRUE(eventually([] { return NewRPCBackend().ok(); }));
  const auto backend = MUST(NewRPCBackend());
  ASSERT_OK(backend->Set("large", std::string(8 << 20, 'x')));
  ASSERT_OK(backend->Set("small", "y"));
  const auto memory = [&](std::string_view field) { return ProcessMemory(field, std::to_string(process.ID())); };
  const auto getCall = [](std::string_view key) {
    return MUST(rpc::FrameStart(rpc::Packer().Number(1).Field(kGetMethod).Take(), key.size())) + std::string(key);
  };

  const int64_t before = memory("VmRSS:");
  const std::string path = MUST(SocketPath());
  std::vector<os::File> unread;
  for (int i = 0; i < 40; ++i) ASSERT_OK(unread.emplace_back(MUST(os::DialUnix(path))).Write(getCall("large")));
  ASSERT_TRUE(eventually(
      [&] { return text::Count(MUST(os::ReadFile(log.Name())), "Looking up \"large\": hit") == unread.size(); }));
  EXPECT_LT(memory("VmHWM:") - before, 64 << 20) << "40 copies would take 320 MiB";

  os::File pump = MUST(os::DialUnix(path));
  ASSERT_EQ(fcntl(pump.Descriptor(), F_SETFL, 0), 0);  // for a thread that sends and one that takes
  std::string calls;
  for (int i = 0; i < 30000; ++i) calls += getCall("absent");
  std::atomic<bool> done = false;
  std::atomic<size_t> taken = 0;
  std::thread sender([&] {
    while (!done && send(pump.Descriptor(), calls.data(), calls.size(), MSG_NOSIGNAL) > 0) {
    }
  });
  std::thread taker([&] {
    std::string replies(1 << 20, 0);
    for (ssize_t count = 0; (count = recv(pump.Descriptor(), replies.data(), replies.size(), 0)) > 0;) taken += count;
  });
  EXPECT_TRUE(eventually([&] { return taken > (64 << 10); }));
  for (int i = 0; i < 20; ++i, usleep(10'000)) EXPECT_EQ(backend->Get("small").value_or("no answer"), "y");
  done = true;
  sender.join();
  os::Shutdown(pump);
  taker.join();
  kill(process.ID(), SIGKILL);
  Ignore(process.Wait());
}

TEST_F(Daemon, ServesTheNextCommandUntilAVersionChanges) {
  Start();
  const auto first = NextCommand();
  first->SetEncryptedKeysets({.Version = 7});
  first->SetAllVaults({Vault("v"), Vault("unreadable", 0)});
  first->SetVaultItems("v", {.ContentVersion = 5, .Items = {{.UUID = "i", .ItemVersion = 2}}});
  first->SetItem("v", {.ContentVersion = 5, .Item = {.UUID = "i", .ItemVersion = 2}});

  const struct {
    uint32_t KeysetVersion;
    std::vector<model::UserVaultVersions> Vaults;
    std::string_view Hits;  // keysets, vault, listing of vaults, items, one item
  } cases[] = {
      {7, {{"v", "U", 5, 5, 5}}, "kvlsi"},
      {8, {{"v", "U", 6, 5, 5}}, "---si"},
      {6, {{"v", "U", 5, 6, 5}}, "k----"},
      {7, {{"v", "U", 4, 4, 5}}, "kvl--"},
      {7, {{"v", "U", 5, 5, 4}}, "k--si"},
      {7, {{"v", "U", 5, 5, 5}, {"system", "S"}}, "kvlsi"},
      {7, {{"v", "U", 5, 5, 5}, {"unreadable", "P", 5, 5, 5}}, "kv-si"},
      {7, {}, "k----"},
  };
  for (const auto& [keysetVersion, vaults, expected] : cases) {
    overview_ = {.KeysetVersion = keysetVersion, .Vaults = vaults};
    const auto next = NextCommand();
    const std::string hits = {next->EncryptedKeysets() ? 'k' : '-', next->Vault("v") ? 'v' : '-',
                              next->ReadableVaults() ? 'l' : '-', next->VaultItems("v") ? 's' : '-',
                              next->Item("v", "i") ? 'i' : '-'};
    EXPECT_EQ(hits, expected);
    // The listing read one item at a time hits and misses alike.
    std::vector<std::string> streamed;
    const bool read = next->EachVaultItem("v", 1, [&](std::span<const std::string_view> records) {
      for (std::string_view record : records) streamed.push_back(MUST(json::Decode<model::VaultItem>(record)).UUID);
      return Status();
    });
    EXPECT_EQ(read, expected[3] == 's');
    EXPECT_EQ(streamed, read ? std::vector<std::string>{"i"} : streamed);
  }
  overview_ = {.KeysetVersion = 7, .Vaults = {{"v", "U", 5, 5, 5}}};
  EXPECT_FALSE(NextCommand()->EachVaultItem("v", 1, [](auto) -> Status { return Fail("no"); }));

  // Work that starts before the overview is there sees the daemon's copies, current or not.
  overview_ = {.KeysetVersion = 8, .Vaults = {{"v", "U", 6, 6, 6}}};
  EXPECT_FALSE(NextCommand()->EncryptedKeysets());
  EXPECT_FALSE(NextCommand()->ReadableVaults());
  cache::Peek peek("U");
  EXPECT_EQ(peek.EncryptedKeysets().value().Version, 7);
  const std::vector<model::Vault> listed = peek.ReadableVaults().value();
  ASSERT_EQ(listed.size(), 1U);
  EXPECT_EQ(listed[0].UUID, "v");
  EXPECT_EQ(peek.Vault("v").value().UUID, "v");
  EXPECT_FALSE(peek.Vault("w"));
  cache::Peek other("OTHER");
  EXPECT_FALSE(other.EncryptedKeysets());
  EXPECT_FALSE(other.ReadableVaults());
  EXPECT_FALSE(other.Vault("v"));

  EXPECT_FALSE(NextCommand("OTHER")->EncryptedKeysets());
  EXPECT_FALSE(NextCommand()->EncryptedKeysets());
}

// What the work ahead read before the overview came stands for one read of the daemon, judged as that read would be,
// and gives way to what the command writes and to the clean-up.
TEST_F(Daemon, TakesACopyReadAheadOnceAndJudgesIt) {
  Start();
  const auto first = NextCommand();
  const auto item = [](uint32_t version, std::string category) {
    return model::VaultItemResponse{.ContentVersion = 5,
                                    .Item = {.UUID = "i", .TemplateUUID = std::move(category), .ItemVersion = version}};
  };
  first->SetVaultItems("v", {.ContentVersion = 5, .Items = {{.UUID = "i", .ItemVersion = 2}}});
  first->SetItem("v", item(2, "ahead"));
  cache::Peek peek("U");
  ASSERT_NE(peek.VaultItems("v"), nullptr);
  EXPECT_EQ(peek.VaultItems("w"), nullptr);
  peek.Item("v", "i");
  peek.Item("v", "missing");
  const cache::Prefetched ahead = peek.TakePrefetched();
  EXPECT_EQ(ahead.size(), 3U);  // the listing, its versions and the item
  EXPECT_TRUE(peek.TakePrefetched().empty());
  first->SetItem("v", item(2, "daemon"));

  const auto next = NextCommand();
  next->Prime(ahead);
  EXPECT_EQ(next->Item("v", "i").value().Item.TemplateUUID, "ahead");
  EXPECT_EQ(next->Item("v", "i").value().Item.TemplateUUID, "daemon");
  EXPECT_TRUE(next->VaultItems("v"));

  const auto writing = NextCommand();
  writing->SetItem("v", item(2, "written"));
  writing->Prime(ahead);
  EXPECT_EQ(writing->Item("v", "i").value().Item.TemplateUUID, "written");
  const auto primedFirst = NextCommand();
  primedFirst->Prime(ahead);
  primedFirst->SetItem("v", item(2, "written"));
  EXPECT_EQ(primedFirst->Item("v", "i").value().Item.TemplateUUID, "written");
  const auto cleaned = NextCommand();
  cleaned->Prime(ahead);
  cleaned->Cleanup();
  EXPECT_EQ(cleaned->Item("v", "i").value().Item.TemplateUUID, "written");

  // An outdated copy is a miss however it came.
  overview_ = {.KeysetVersion = 7, .Vaults = {{"v", "U", 5, 6, 5}}};
  const auto later = NextCommand();
  later->Prime(ahead);
  EXPECT_FALSE(later->VaultItems("v"));
  EXPECT_FALSE(later->Item("v", "i"));
  EXPECT_FALSE(later->IsCurrent({.Version = 6}));
  EXPECT_TRUE(later->IsCurrentAhead({.Version = 7}));
  later->SetEncryptedKeysets({.Version = 7});
  EXPECT_FALSE(later->IsCurrentAhead({.Version = 7}));
  EXPECT_TRUE(NextCommand()->IsCurrentAhead({.Version = 7}));
  // Another user's objects make the clean-up remove the keysets too.
  NextCommand("OTHER")->SetEncryptedKeysets({.Version = 7});
  EXPECT_FALSE(NextCommand()->IsCurrentAhead({.Version = 7}));
}

TEST_F(Daemon, KeepsUnchangedItemsOfAChangedVault) {
  Start();
  const auto cache = NextCommand();
  model::VaultItemsResponse listing = {.ContentVersion = 5};
  for (int i = 0; i < 10'000; ++i) {
    listing.Items.push_back({.UUID = std::to_string(i), .ItemVersion = 1});
    cache->SetItem("v", {.ContentVersion = 4, .Item = listing.Items.back()});
  }
  EXPECT_FALSE(cache->Item("v", "0"));
  listing.Items[7].ItemVersion = 2;
  listing.Items.pop_back();
  cache->SetVaultItems("v", listing);
  EXPECT_TRUE(cache->Item("v", "0"));

  // The listing read a share at a time: whole shares but the last, in the listing's order.
  std::vector<size_t> shares;
  std::vector<std::string> streamed;
  EXPECT_TRUE(NextCommand()->EachVaultItem("v", 4096, [&](std::span<const std::string_view> records) {
    shares.push_back(records.size());
    for (std::string_view record : records) streamed.push_back(MUST(json::Decode<model::VaultItem>(record)).UUID);
    return Status();
  }));
  EXPECT_EQ(shares, (std::vector<size_t>{4096, 4096, 1807}));
  ASSERT_EQ(streamed.size(), 9'999u);
  for (size_t i = 0; i < streamed.size(); ++i) EXPECT_EQ(streamed[i], std::to_string(i));

  const auto next = NextCommand();
  ASSERT_OK(task::ForEach(10'000, 8, [&](size_t i) -> Status {
    EXPECT_EQ(next->Item("v", std::to_string(i)).has_value(), i != 7 && i != 9'999) << i;
    return {};
  }));
}

TEST_F(Daemon, IsWaitedForOnlyWhenJustSpawnedAndEachUserHasAnOverview) {
  int fetches = 0;
  const cache::FetchOverview fetch = [&]() -> Result<model::AccountOverview> {
    overview_.UserVersion = ++fetches;
    return overview_;
  };
  EXPECT_TRUE(FailsWith(cache::InitDefaultCache("A", {}, fetch), "no such file"));
  EXPECT_EQ(fetches, 0);
  const time::Time spawned = time::Time::Now();
  EXPECT_FALSE(cache::InitDefaultCache("A", spawned, fetch).ok());
  EXPECT_GE(time::Time::Now() - spawned, 250ms);

  const auto late = MUST(cache::InitDefaultCache("B", time::Time::Now(), [&] { return Start(), fetch(); }));
  EXPECT_EQ(late->AccountOverview()->UserVersion, 2);
  EXPECT_EQ(MUST(cache::InitDefaultCache("A", {}, fetch))->AccountOverview()->UserVersion, 1);
  EXPECT_EQ(cache::DefaultCache("B"), late);
  // A daemon that listens gives a cache without the overview, which only notes what its copies show.
  const auto offline = MUST(cache::InitDefaultCache("C", {}, [] { return Fail("offline"); }));
  EXPECT_EQ(offline->AccountOverview(), nullptr);
  EXPECT_TRUE(FailsWith(cache::Overview("C", fetch), "offline"));
}

// Without an overview no copy is served, but what each that a read asks for shows of its vault counts as seen.
TEST_F(Daemon, WithoutAnOverviewServesNothingButNotesWhatItsCopiesShow) {
  Start();
  const auto first = NextCommand();
  model::Vault vault = Vault("unjudged-v");
  vault.ContentVersion = 7;
  vault.AttrVersion = 3;
  first->SetVault(vault);
  first->SetVaultItems("unjudged-v", {.ContentVersion = 8, .Items = {{.UUID = "i"}}});
  // An empty listing names no vault, and may be another's at a higher version: it shows nothing of this one.
  first->SetVaultItems("unjudged-e", {.ContentVersion = 20});
  first->SetItem("unjudged-i", {.ContentVersion = 9, .Item = {.UUID = "i"}});
  model::Vault listed = Vault("unjudged-l");
  first->SetAllVaults({listed});
  model::Vault own = listed;  // the listed vault's own record, newer than the listing
  own.ContentVersion = 6;
  first->SetVault(own);

  cache::Cache bare(MUST(NewRPCBackend()), nullptr, "U");
  const auto seen = [](std::string_view uuid) {
    const auto versions = seen::Of(uuid).value_or(seen::VaultVersions{});
    return std::pair(versions.Content, versions.Attr);
  };
  EXPECT_FALSE(bare.Vault("unjudged-v"));
  EXPECT_EQ(seen("unjudged-v"), std::pair(7U, 3U));
  EXPECT_FALSE(bare.VaultItems("unjudged-v"));
  EXPECT_EQ(seen("unjudged-v"), std::pair(8U, 3U));
  EXPECT_FALSE(bare.Item("unjudged-i", "i"));
  EXPECT_EQ(seen("unjudged-i"), std::pair(9U, 0U));
  EXPECT_FALSE(bare.ReadableVaults());
  EXPECT_EQ(seen("unjudged-l"), std::pair(6U, 5U));
  EXPECT_FALSE(bare.EachVaultItem("unjudged-v", 1, [](auto) { return Status(); }));
  EXPECT_FALSE(bare.EncryptedKeysets());
  EXPECT_FALSE(bare.VaultItems("unjudged-e"));
  EXPECT_FALSE(bare.EachVaultItem("unjudged-e", 1, [](auto) { return Status(); }));
  EXPECT_EQ(seen("unjudged-e"), std::pair(0U, 0U));

  // A vault's record filed under another vault's key counts for its own.
  model::Vault misfiled = Vault("unjudged-o");
  misfiled.ContentVersion = 40;
  ASSERT_OK(MUST(NewRPCBackend())->Set("/U/vaults/unjudged-m/vault", json::Encode(misfiled)));
  EXPECT_FALSE(bare.VaultItems("unjudged-m"));
  EXPECT_EQ(seen("unjudged-m"), std::pair(0U, 0U));
  EXPECT_EQ(seen("unjudged-o").first, 40U);
}

// A copy is current only at what the daemon holds of its vault or later, whatever the overview says; and a command
// tells the daemon only what it saw beyond that.
TEST_F(Daemon, AnOverviewFromBeforeWhatTheDaemonHoldsRevivesNoCopyFromBeforeIt) {
  Start();
  overview_ = {.KeysetVersion = 7, .Vaults = {{"held", "U", 5, 5, 5}}};
  NextCommand()->SetAllVaults({Vault("held")});
  NextCommand()->SetVaultItems("held", {.ContentVersion = 5});
  const auto hits = [&] {
    const auto next = NextCommand();
    return std::string{next->Vault("held") ? 'v' : '-', next->ReadableVaults() ? 'l' : '-',
                       next->VaultItems("held") ? 's' : '-'};
  };
  EXPECT_EQ(hits(), "vls");
  seen::Learn({{.Type = seen::Kind::kVault, .UUID = "held", .Shown = {5, 6}}});
  EXPECT_EQ(hits(), "--s");
  seen::Learn({{.Type = seen::Kind::kVault, .UUID = "held", .Shown = {6, 6}}});
  EXPECT_EQ(hits(), "---");

  const auto daemon = MUST(NewRPCBackend());
  const auto untold = [] {
    std::vector<std::string> uuids;
    for (const seen::Known& known : seen::Untold()) uuids.push_back(known.UUID);
    return uuids;
  };
  EXPECT_THAT(untold(), Not(Contains("held")));
  seen::NoteVault("held", 6, 7);
  EXPECT_THAT(untold(), Contains("held"));
  cache::TellKnown(*daemon);
  EXPECT_THAT(untold(), IsEmpty());
  EXPECT_THAT(MUST(UnpackKnown(MUST(daemon->Known()))), Contains(KnownRecord{"vault/held", {6, 7}}));

  // A record whose name the daemon would not take is left out, and the rest told.
  seen::NoteVault(std::string(kMaxKnownName - 3, 'x'), 1, 1);
  seen::NoteVault("told", 1, 1);
  cache::TellKnown(*daemon);
  EXPECT_THAT(MUST(UnpackKnown(MUST(daemon->Known()))), Contains(KnownRecord{"vault/told", {1, 1}}));
}

// A cache without an overview uses no copy and only notes what copies show, so it leaves the daemon's as they are:
// those of other users, and the user's own keysets, which the clean-up of a cache with an overview drops.
TEST_F(Daemon, ACacheWithoutAnOverviewLeavesTheDaemonsCopiesAsTheyAre) {
  Start();
  const auto daemon = MUST(NewRPCBackend());
  for (const char* key : {"/OTHER/keysets", "/OTHER/vaults/v/vault", "/OFFLINE/keysets", "/OFFLINE/vaults/v/vault"}) {
    ASSERT_OK(daemon->Set(key, key));
  }
  const auto held = [&] {
    std::string keys;
    for (const char* key : {"/OTHER/keysets", "/OTHER/vaults/v/vault", "/OFFLINE/keysets", "/OFFLINE/vaults/v/vault"}) {
      keys += MUST(daemon->Get(key)).empty() ? '-' : 'k';
    }
    return keys;
  };
  EXPECT_EQ(MUST(cache::InitDefaultCache("OFFLINE", {}, [] { return Fail("offline"); }))->AccountOverview(), nullptr);
  EXPECT_EQ(held(), "kkkk");
  ASSERT_TRUE(cache::InitDefaultCache("ONLINE", {}, [&] { return overview_; }).ok());
  EXPECT_EQ(held(), "----");
}

// People's and groups' versions are known to the daemon beside the vaults': what one command saw holds the next, each
// at the highest that any saw, through the clean-up of a new command and of another user's; a damaged list of them is
// refused whole and changes nothing there.
TEST_F(Daemon, KeepsTheHighestVersionsOfPeopleAndGroupsSeen) {
  Start();
  const auto daemon = MUST(NewRPCBackend());
  const auto held = [&] { return MUST(UnpackKnown(MUST(daemon->Known()))); };
  seen::Note(seen::Kind::kGroup, "kept-g", 5);
  seen::Note(seen::Kind::kUser, "KEPT-U", 3);
  NextCommand()->TellKnown();
  EXPECT_THAT(held(), testing::IsSupersetOf({KnownRecord{"group/kept-g", {5, 0}}, KnownRecord{"user/KEPT-U", {3, 0}}}));
  EXPECT_TRUE(MUST(daemon->Get("/U/records")).empty());

  // Another process had seen more of one, and less of another.
  const std::vector<KnownRecord> other = {{"group/kept-g", {2, 0}}, {"group/other-g", {9, 0}}};
  ASSERT_OK(daemon->Raise(PackKnown(other)));
  NextCommand("OTHER");
  NextCommand();
  const std::vector<KnownRecord> highest = {
      {"group/kept-g", {5, 0}}, {"group/other-g", {9, 0}}, {"user/KEPT-U", {3, 0}}};
  EXPECT_THAT(held(), testing::IsSupersetOf(highest)) << "each at the highest seen";

  // What the daemon knows holds this process's records, which it then tells the daemon only beyond that.
  seen::Learn({{.Type = seen::Kind::kGroup, .UUID = "other-g", .Shown = {9, 0}}});
  EXPECT_EQ(seen::Of(seen::Kind::kGroup, "other-g"), 9U);
  EXPECT_EQ(seen::Of(seen::Kind::kGroup, "kept-g"), 5U);
  for (const seen::Known& untold : seen::Untold()) EXPECT_NE(untold.Type, seen::Kind::kGroup) << untold.UUID;

  EXPECT_FALSE(daemon->Raise(std::string("\x01", 1) + "damaged").ok());
  const std::vector<KnownRecord> overlong = {{"user/LATER-U", {1, 0}}, {std::string(200, 'u'), {1, 0}}};
  EXPECT_FALSE(daemon->Raise(PackKnown(overlong)).ok());
  EXPECT_THAT(held(), testing::IsSupersetOf(highest));
  EXPECT_THAT(held(), Not(Contains(KnownRecord{"user/LATER-U", {1, 0}})));
}

// Stored values take it to its bound, and then those least recently stored or found make room.
TEST(MemoryCache, HoldsWithinItsBoundWhatWasUsedLast) {
  std::string report;
  const size_t kHundred = MemoryCache::EntryCost(1, 100);  // a key of one byte and 100 of data
  MemoryCache cache([&](std::string_view line) { report += line; }, 3 * kHundred);
  const auto call = [&](std::string_view method, std::string_view argument) {
    return *MUST(cache.Answer(method, argument));
  };
  const auto set = [&](std::string_view key, size_t size) {
    call(kSetMethod, rpc::Packer().Field(key).Rest(std::string(size, key[0])).Take());
  };
  const auto held = [&] {
    std::string keys;
    for (const char* key : {"a", "b", "c", "d", "e"}) {
      if (!call(kGetMethod, key).empty()) keys += key;
    }
    return keys;
  };

  for (const char* key : {"a", "b", "c"}) set(key, 100);
  EXPECT_EQ(cache.Held(), 3 * kHundred);
  report.clear();
  set("d", 100);
  EXPECT_EQ(report, "Saving \"d\": 100 bytes\nDropping \"a\" to make room\n");
  EXPECT_EQ(held(), "bcd");
  call(kGetMethod, "b");
  set("c", 200);  // replaces its own 100, and drops d, found before b
  EXPECT_EQ(held(), "bc");
  EXPECT_EQ(cache.Held(), kHundred + MemoryCache::EntryCost(1, 200));

  report.clear();
  set("b", 3 * kHundred);
  EXPECT_EQ(report, fmt::format("Saving \"b\": {} bytes\nNot keeping \"b\": it is over the {} bytes that the cache "
                                "holds\n",
                                3 * kHundred, 3 * kHundred));
  EXPECT_EQ(held(), "c");
  EXPECT_EQ(call(kRemoveMethod, "c"), kYes);
  EXPECT_EQ(cache.Held(), 0U);
  for (const char* key : {"a", "b", "c"}) set(key, 100);
  EXPECT_EQ(call(kKeepAllMethod, rpc::Packer().Field("b").Take()), kYes);
  EXPECT_EQ(cache.Held(), kHundred);
  EXPECT_EQ(held(), "b");
}

// Each entry counts at no less than what the allocator gives it, and not much more: keys and values in place and in
// blocks of their own, small and mapped, copied or taking the memory of their frame.
TEST(MemoryCache, CountsEachEntryAtWhatItTakes) {
  if (kSanitized) GTEST_SKIP() << "a checked build's allocator is not the daemon's";
  mallopt(M_MMAP_THRESHOLD, kMappedFrom);  // as the daemon has it
  const auto inUse = [] {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
  };
  const struct {
    size_t Key, Value;
    bool TakesFrame;
  } cases[] = {{3, 1, true},      {3, 1, false},    {40, 1, true},        {5, 12, false},       {5, 100, true},
               {200, 100, false}, {20, 5000, true}, {8, 300 << 10, true}, {8, 300 << 10, false}};
  for (const auto& [keySize, valueSize, takesFrame] : cases) {
    SCOPED_TRACE(
        fmt::format("a key of {} bytes, a value of {}{}", keySize, valueSize, takesFrame ? " in its frame" : ""));
    const size_t count = valueSize > (64 << 10) ? 20 : 5000;
    std::vector<std::string> frames;
    frames.reserve(count);
    size_t before = inUse();
    for (size_t i = 0; i < count; ++i) {
      const std::string argument =
          rpc::Packer().Field(fmt::format("{:0{}}", i, keySize)).Rest(std::string(valueSize, 'v')).Take();
      frames.push_back(rpc::Packer().Number(1).Field(kSetMethod).Rest(argument).Take());
    }
    if (!takesFrame) before = inUse();
    MemoryCache cache([](std::string_view) {}, 1 << 30);
    for (std::string& frame : frames) {
      const rpc::Call call = MUST(rpc::ParseCall(frame));
      ASSERT_OK(cache.Answer(call.Method, call.Argument, takesFrame ? &frame : nullptr));
    }
    // Less a page that the first use of anything may take for good.
    const size_t measured = inUse() - before;
    EXPECT_GE(cache.Held() + (4 << 10), measured) << "per entry " << measured / count;
    EXPECT_LE(cache.Held(), measured + measured / 50 + 8 * count) << "counted too high, the cache would hold less";
  }
}

// An entry goes for room only where the process holds more than the bound allows: not for memory that it has mapped
// but never touched, as a large reservation is, nor for what it has freed in pages that the allocator can give back.
TEST(MemoryCache, DropsNothingForMemoryThatTheProcessDoesNotHold) {
  mallopt(M_MMAP_THRESHOLD, kMappedFrom);  // as the daemon has it
  constexpr size_t kBound = 32 << 20;
  const struct {
    std::string_view Name;
    std::string_view Shows;                       // the field of /proc/self/status that shows it
    std::function<std::shared_ptr<void>()> Take;  // what the process takes beside the cache, held until the end
  } cases[] = {
      {"a gibibyte mapped and never touched", "VmSize:",
       [] {
         constexpr size_t kMapped = 1 << 30;
         void* mapped =
             mmap(nullptr, kMapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
         EXPECT_NE(mapped, MAP_FAILED);
         return std::shared_ptr<void>(mapped, [](void* at) { munmap(at, kMapped); });
       }},
      {"64 MiB freed", "VmRSS:",
       [] {
         std::vector<std::unique_ptr<char[]>> blocks(128 << 10);
         for (auto& block : blocks) block = std::make_unique<char[]>(500);
         // Taken after them, it keeps the allocator from shrinking its heap by itself.
         std::shared_ptr<void> last = std::make_shared<std::string>(500, 'x');
         blocks.clear();
         return last;
       }},
  };
  for (const auto& [name, shows, take] : cases) {
    SCOPED_TRACE(name);
    if (kSanitized && shows == "VmRSS:") continue;  // a checked build's allocator keeps freed memory aside
    std::string report;
    MemoryCache cache([&](std::string_view line) { report += line; }, kBound);
    const int64_t before = ProcessMemory(shows);
    const std::shared_ptr<void> taken = take();
    ASSERT_GT(ProcessMemory(shows) - before, int64_t{kBound}) << "what the process takes is past the bound";
    const std::string value(512 << 10, 'v');
    for (const char* key : {"a", "b", "c", "d"}) {
      ASSERT_OK(cache.Answer(kSetMethod, rpc::Packer().Field(key).Rest(value).Take()));
    }
    std::string held;
    for (const char* key : {"a", "b", "c", "d"}) {
      if (*MUST(cache.Answer(kGetMethod, key)) == value) held += key;
    }
    EXPECT_EQ(held, "abcd");
    EXPECT_THAT(report, Not(HasSubstr("Dropping")));
  }
}

// Where the process is past its bound, by what it holds beside the cache as what it knows of versions, what the cache
// frees, as a clean-up of another user's copies does, goes back at its next call: not only after it has taken a MiB
// anew.
TEST(MemoryCache, GivesBackWhatItFreedAtItsNextCallWherePastItsBound) {
  if (kSanitized) GTEST_SKIP() << "a checked build's allocator keeps freed memory aside";
  mallopt(M_MMAP_THRESHOLD, kMappedFrom);  // as the daemon has it
  constexpr size_t kBound = 32 << 20;
  MemoryCache cache([](std::string_view) {}, kBound);
  const int64_t before = ProcessMemory("VmRSS:");
  const std::string value(200, 'v');
  for (size_t i = 0; i < 40'000; ++i) {
    ASSERT_OK(cache.Answer(kSetMethod, rpc::Packer().Field(fmt::format("{:x}", i)).Rest(value).Take()));
  }
  // Taken after them, it keeps the allocator from shrinking its heap by itself.
  const auto last = std::make_unique<std::string>(500, 'x');
  constexpr size_t kBeside = 24 << 20;
  void* beside = mmap(nullptr, kBeside, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(beside, MAP_FAILED);
  memset(beside, 1, kBeside);
  ASSERT_GT(ProcessMemory("VmRSS:") - before, int64_t{kBound});

  ASSERT_EQ(*MUST(cache.Answer(kKeepAllMethod, rpc::Packer().Field("none").Take())), kYes);
  ASSERT_OK(cache.Answer(kSetMethod, rpc::Packer().Field("new").Rest("v").Take()));
  EXPECT_LE(ProcessMemory("VmRSS:") - before, int64_t{kBound}) << "what it freed is still held";
  EXPECT_EQ(*MUST(cache.Answer(kGetMethod, "new")), "v");
  munmap(beside, kBeside);
}

// Four values that together are over its bound leave it holding the last.
// What commands have seen of records only rises, and outlasts what the clean-up and the bound drop; a name past the
// bound keeps nothing.
TEST(MemoryCache, KnowsTheHighestVersionsItWasToldWhateverItDrops) {
  MemoryCache cache([](std::string_view) {}, 2 * MemoryCache::EntryCost(1, 100));
  const auto raise = [&](const std::vector<KnownRecord>& records) {
    return cache.Answer(kRaiseMethod, PackKnown(records)).ok();
  };
  const auto known = [&] { return MUST(UnpackKnown(*MUST(cache.Answer(kKnownMethod, "")))); };
  EXPECT_THAT(known(), IsEmpty());
  EXPECT_TRUE(raise({{"vault/a", {3, 1}}, {"vault/b", {1, 1}}}));
  EXPECT_TRUE(raise({{"vault/a", {2, 4}}}));
  for (const char* key : {"a", "b", "c"}) {
    ASSERT_OK(cache.Answer(kSetMethod, rpc::Packer().Field(key).Rest(std::string(100, 'x')).Take()));
  }
  ASSERT_OK(cache.Answer(kKeepAllMethod, rpc::Packer().Field("z").Take()));
  EXPECT_EQ(known(), (std::vector<KnownRecord>{{"vault/a", {3, 4}}, {"vault/b", {1, 1}}}));

  EXPECT_FALSE(raise({{"", {1, 1}}}));
  EXPECT_FALSE(raise({{std::string(kMaxKnownName + 1, 'n'), {1, 1}}}));
  EXPECT_FALSE(cache.Answer(kRaiseMethod, rpc::Packer().Field("vault/c").Number(1).Take()).ok());
  std::vector<KnownRecord> many;
  for (size_t at = 0; at < kMaxKnown; ++at) many.push_back({fmt::format("vault/{}", at), {1, 1}});
  EXPECT_TRUE(raise(many));
  EXPECT_TRUE(raise({{"vault/a", {5, 5}}}));
  const std::vector<KnownRecord> full = known();
  EXPECT_EQ(full.size(), kMaxKnown);
  EXPECT_THAT(full, Contains(KnownRecord{"vault/a", {5, 5}}));
  many.push_back({"vault/late", {1, 1}});
  EXPECT_FALSE(raise(many));  // more than a daemon ever keeps
}

TEST_F(Daemon, DropsWhatItCannotHold) {
  const ScopedEnv bound("TEST_DAEMON_HELD", std::to_string(3 << 20));
  os::Process process = MUST(os::Process::Start({.Args = {MUST(os::Executable()), "daemon"}}));
  ASSERT_TRUE(eventually([] { return NewRPCBackend().ok(); }));
  const auto backend = MUST(NewRPCBackend());
  for (const char* key : {"1", "2", "3", "4"}) ASSERT_OK(backend->Set(key, std::string(1 << 20, key[0])));
  EXPECT_EQ(MUST(backend->Get("1")), "");
  EXPECT_EQ(MUST(backend->Get("4")), std::string(1 << 20, '4'));
  kill(process.ID(), SIGKILL);
  Ignore(process.Wait());
}

// Calls on their way and values that a reply still holds once dropped count against the same bound as what is kept.
TEST(MemoryCache, CountsWhatIsOnItsWayAndWhatRepliesStillHold) {
  const size_t kHundred = MemoryCache::EntryCost(1, 100);
  std::string report;
  MemoryCache cache([&](std::string_view line) { report += line; }, 3 * kHundred);
  const auto set = [&](std::string_view key) {
    return MUST(cache.Answer(kSetMethod, rpc::Packer().Field(key).Rest(std::string(100, key[0])).Take()));
  };
  const auto hit = [&](std::string_view key) { return !MUST(cache.Answer(kGetMethod, key))->empty(); };
  for (const char* key : {"a", "b", "c"}) set(key);
  EXPECT_TRUE(cache.Reserve(kHundred));
  EXPECT_FALSE(hit("a"));
  EXPECT_TRUE(hit("c"));
  Value reply = MUST(cache.Answer(kGetMethod, "b"));
  EXPECT_FALSE(cache.Reserve(2 * kHundred));  // b is dropped, but its reply holds it
  EXPECT_GT(cache.Held(), kHundred + 100);    // its value, not its nodes
  EXPECT_LT(cache.Held(), kHundred + kHundred);
  EXPECT_FALSE(hit("b"));
  reply.reset();
  EXPECT_TRUE(cache.Reserve(2 * kHundred));
  set("d");
  EXPECT_THAT(report, EndsWith("Not keeping \"d\": what is on its way to the cache leaves no room for it\n"));
  cache.Release(3 * kHundred);
  EXPECT_EQ(cache.Held(), 0U);

  // A kept value takes its frame's memory.
  const std::string data(200, 'e');
  std::string frame = rpc::Packer().Number(1).Field(kSetMethod).Rest(rpc::Packer().Field("e").Rest(data).Take()).Take();
  const rpc::Call call = MUST(rpc::ParseCall(frame));
  const char* const memory = frame.data();
  MUST(cache.Answer(call.Method, call.Argument, &frame));
  const Value kept = MUST(cache.Answer(kGetMethod, "e"));
  EXPECT_EQ(*kept, data);
  EXPECT_EQ(kept->data(), memory) << "copied";

  // Nothing that a call names takes many times its size.
  report.clear();
  set(std::string(1 << 20, 'k'));
  EXPECT_LT(report.size(), 4U << 10);
  const std::string name(1 << 20, '\xff');
  const Result<Value> unknown = cache.Answer(name, "");
  ASSERT_FALSE(unknown.ok());
  ASSERT_LT(unknown.error().Message().size(), 512U);
  EXPECT_THAT(unknown.error().Message(), EndsWith(fmt::format("... ({} bytes)", name.size())));
  EXPECT_TRUE(FailsWith(cache.Answer("MemoryCache.Nope", ""), "unknown method \"MemoryCache.Nope\""));
  std::string prefixes;
  for (size_t i = 0; i <= kMaxPrefixes; ++i) prefixes += rpc::Packer().Field("").Take();
  EXPECT_FALSE(cache.Answer(kKeepAllMethod, prefixes).ok());
}

// A value that takes its frame's memory counts all of it. A frame grows in steps as it arrives, so one of 5 KiB holds
// 8, and three of them would take the cache past its bound if each counted at its size.
TEST(MemoryCache, CountsAKeptFrameAtTheMemoryThatItHolds) {
  constexpr size_t kBound = 20 << 10;
  MemoryCache cache([](std::string_view) {}, kBound);
  for (const char* key : {"a", "b", "c"}) {
    const std::string call = rpc::Packer()
                                 .Number(1)
                                 .Field(kSetMethod)
                                 .Rest(rpc::Packer().Field(key).Rest(std::string(5 << 10, *key)).Take())
                                 .Take();
    io::StringReader sent(rpc::Packer().Number(static_cast<uint32_t>(call.size())).Rest(call).Take());
    std::string frame = MUST(rpc::ReadFrame(sent));
    ASSERT_GE(frame.capacity(), 8U << 10);
    const rpc::Call parsed = MUST(rpc::ParseCall(frame));
    MUST(cache.Answer(parsed.Method, parsed.Argument, &frame));
  }
  size_t held = 0;
  for (const char* key : {"a", "b", "c"}) {
    const Value value = MUST(cache.Answer(kGetMethod, key));
    if (!value->empty()) held += MemoryCache::EntryCost(1, value->capacity());
  }
  EXPECT_LE(held, kBound);
  EXPECT_EQ(cache.Held(), held);
}

// Clients that each send most of a large frame and stop: those that do not fit beside the others are refused, so that
// the daemon stays within its bound, and a command's read is still answered. A large record that is kept becomes the
// memory of its frame, with no copy.
TEST_F(Daemon, StaysWithinItsBoundWhateverItsClientsSend) {
  if (kSanitized) GTEST_SKIP() << "a checked build's allocator keeps freed memory aside, so its peak says little";
  const os::File log = MUST(os::File::Open(home_ / "log", O_WRONLY | O_CREAT));
  os::Process process = MUST(os::Process::Start({.Args = {MUST(os::Executable()), "daemon"}, .Stdout = &log}));
  ASSERT_TRUE(eventually([] { return NewRPCBackend().ok(); }));
  ASSERT_OK(MUST(NewRPCBackend())->Set("small", "y"));
  const auto memory = [&](std::string_view field) { return ProcessMemory(field, std::to_string(process.ID())); };
  const auto connections = [&] { return MUST(os::ReadDir(fmt::format("/proc/{}/fd", process.ID()))).size(); };
  const size_t idle = connections();
  const int64_t before = memory("VmRSS:");
  const int64_t bound = before + kMaxHeld + (16 << 20);

  const std::string path = MUST(SocketPath());
  const std::string bytes(150 << 20, 'x');
  const struct { size_t Clients, Frame, Sent; } floods[] = {{8, 250 << 20, 150 << 20}, {64, 16 << 20, 12 << 20}};
  for (const auto& [clients, frame, sent] : floods) {
    SCOPED_TRACE(fmt::format("{} clients", clients));
    std::vector<os::File> flood;
    flood.reserve(clients);  // each sender holds its client by reference
    std::vector<std::thread> senders;
    for (size_t i = 0; i < clients; ++i) {
      const os::File& client = flood.emplace_back(MUST(os::DialUnix(path)));
      ASSERT_EQ(fcntl(client.Descriptor(), F_SETFL, 0), 0);
      senders.emplace_back([&client, frame = frame, sent = sent, &bytes] {
        const std::string length = rpc::Packer().Number(static_cast<uint32_t>(frame)).Take();
        if (send(client.Descriptor(), length.data(), length.size(), MSG_NOSIGNAL) < 0) return;
        for (size_t done = 0; done < sent;) {
          const ssize_t count = send(client.Descriptor(), bytes.data() + done, sent - done, MSG_NOSIGNAL);
          if (count <= 0) return;
          done += static_cast<size_t>(count);
        }
      });
    }
    for (std::thread& sender : senders) sender.join();
    const Result<std::string> read = MUST(NewRPCBackend())->Get("small");
    ASSERT_OK(read);
    EXPECT_THAT(*read, testing::AnyOf("y", "")) << "a hit, or at worst a miss";
    EXPECT_LT(memory("VmHWM:"), bound) << "before the flood " << before;
    flood.clear();
    ASSERT_TRUE(eventually([&] { return connections() <= idle; }));
  }

  // Sent by hand, as a command waits a second for each call.
  os::File setter = MUST(os::DialUnix(path));
  setter.SetContext(task::Context().WithTimeout(60s));
  ASSERT_OK(setter.Write(
      MUST(rpc::FrameStart(rpc::Packer().Number(1).Field(kSetMethod).Field("large").Take(), bytes.size()))));
  ASSERT_OK(setter.Write(bytes));
  ASSERT_OK(rpc::ReadFrame(setter));
  EXPECT_LT(memory("VmHWM:"), bound) << "before the floods " << before;
  const std::string output = MUST(os::ReadFile(log.Name()));
  EXPECT_THAT(output, HasSubstr(fmt::format("Saving \"large\": {} bytes\n", bytes.size())));
  EXPECT_THAT(output, Not(HasSubstr("Not keeping")));
  kill(process.ID(), SIGKILL);
  Ignore(process.Wait());
}

std::string setCall(std::string_view key, std::string_view value) {
  return MUST(rpc::FrameStart(rpc::Packer().Number(1).Field(kSetMethod).Field(key).Take(), value.size())) +
         std::string(value);
}

std::string getCall(std::string_view key) {
  return MUST(rpc::FrameStart(rpc::Packer().Number(1).Field(kGetMethod).Take(), key.size())) + std::string(key);
}

// Sends calls without waiting for each reply, as another thread takes the replies. False where the daemon closed the
// connection before it had answered all.
bool pipeline(size_t count, const std::function<std::string(size_t)>& call) {
  os::File client = MUST(os::DialUnix(MUST(SocketPath())));
  EXPECT_EQ(fcntl(client.Descriptor(), F_SETFL, 0), 0);  // for a thread that sends and one that takes
  size_t replies = 0;
  std::thread taker([&] {
    std::string length;
    size_t rest = 0;  // of the reply under way, once its length has come
    std::string bytes(1 << 20, 0);
    for (ssize_t got = 0; replies < count && (got = recv(client.Descriptor(), bytes.data(), bytes.size(), 0)) > 0;) {
      for (std::string_view arrived(bytes.data(), static_cast<size_t>(got)); !arrived.empty();) {
        if (length.size() < 4) {
          length += arrived.front();
          arrived.remove_prefix(1);
          if (length.size() == 4) rest = MUST(rpc::Unpacker(length).Number());
        } else {
          const size_t taken = std::min(rest, arrived.size());
          arrived.remove_prefix(taken);
          rest -= taken;
        }
        if (length.size() == 4 && rest == 0) {
          ++replies;
          length.clear();
        }
      }
    }
  });
  std::string calls;
  for (size_t i = 0; i < count; ++i) {
    calls += call(i);
    if (calls.size() < (1 << 20) && i + 1 < count) continue;
    for (size_t done = 0; done < calls.size();) {
      const ssize_t sent = send(client.Descriptor(), calls.data() + done, calls.size() - done, MSG_NOSIGNAL);
      if (sent <= 0) break;
      done += static_cast<size_t>(sent);
    }
    calls.clear();
  }
  taker.join();
  return replies == count;
}

// Many small entries, large ones, and both at once, one after the other in one daemon. Each entry counts at what it
// takes, its nodes and blocks included; and where the small entries still in use keep the pages of those dropped, as
// after some were read again, a large value that takes new pages has more dropped, so that its memory stays within its
// bound however what it holds is made up.
TEST_F(Daemon, StaysWithinItsBoundWhateverTheSizesOfItsEntries) {
  if (kSanitized) GTEST_SKIP() << "a checked build's allocator keeps freed memory aside, so its peak says little";
  MeasuredDaemon daemon = startMeasured();
  os::Process& process = daemon.Process;
  const auto memory = [&](std::string_view field) { return daemon.Memory(field); };
  const int64_t before = daemon.Before;
  const int64_t bound = before + kMaxHeld + (16 << 20);
  const std::string large(8 << 20, 'x');
  const std::string medium(100 << 10, 'm');
  const struct {
    std::string_view Name;
    size_t Count;
    std::function<std::string(size_t)> Call;
  } steps[] = {
      {"small", 1'200'000, [](size_t i) { return setCall(fmt::format("{:x}", i), "v"); }},
      {"read again", 200'000, [](size_t i) { return getCall(fmt::format("{:x}", 300'000 + 2 * i)); }},
      {"large", 64, [&](size_t i) { return setCall(fmt::format("L{}", i), large); }},
      {"medium", 6000, [&](size_t i) { return setCall(fmt::format("M{}", i), medium); }},
      {"both", 600'000,
       [&](size_t i) {
         return i % 20'000 == 0 ? setCall(fmt::format("B{}", i), large) : setCall(fmt::format("s{:x}", i), "v");
       }},
  };
  for (const auto& [name, count, call] : steps) {
    ASSERT_TRUE(pipeline(count, call)) << name;
    EXPECT_LT(memory("VmHWM:"), bound) << name << ", from " << before;
  }
  EXPECT_EQ(MUST(MUST(NewRPCBackend())->Get("s927bf")), "v");
  kill(process.ID(), SIGKILL);
  Ignore(process.Wait());
}

// A value of a few KiB comes whole in its call's first step, so nothing counts it on its way. Small entries fill the
// cache, half of them read again; then each such value drops older ones for its room, in pages that those read again
// still share, and takes new pages. The look at its memory counts what each takes, its frame included, so that the
// daemon is past its bound by little more than what it takes between two looks.
TEST_F(Daemon, StaysWithinItsBoundWhenValuesOfAFewKiBReplaceSmallEntries) {
  if (kSanitized) GTEST_SKIP() << "a checked build's allocator keeps freed memory aside, so its peak says little";
  constexpr size_t kBound = 32 << 20;
  const ScopedEnv bound("TEST_DAEMON_HELD", std::to_string(kBound));
  MeasuredDaemon daemon = startMeasured();
  ASSERT_TRUE(pipeline(160'000, [](size_t i) { return setCall(fmt::format("{:x}", i), "v"); }));
  ASSERT_TRUE(pipeline(80'000, [](size_t i) { return getCall(fmt::format("{:x}", 2 * i)); }));
  const std::string value(3 << 10, 'k');
  ASSERT_TRUE(pipeline(20'000, [&](size_t i) { return setCall(fmt::format("K{}", i), value); }));
  EXPECT_LT(daemon.Memory("VmHWM:"), daemon.Before + kBound + (2 << 20)) << "from " << daemon.Before;
  EXPECT_EQ(MUST(MUST(NewRPCBackend())->Get("K19999")), value);
  kill(daemon.Process.ID(), SIGKILL);
  Ignore(daemon.Process.Wait());
}

// What it knows of versions is not counted against its bound, but its memory is: once that is full, the room that the
// entries make for it stays made, however many small entries come after, and its memory stays within the bound.
TEST_F(Daemon, StaysWithinItsBoundWithAllThatItKnowsOfVersions) {
  if (kSanitized) GTEST_SKIP() << "a checked build's allocator keeps freed memory aside, so its peak says little";
  constexpr size_t kBound = 32 << 20;
  const ScopedEnv bound("TEST_DAEMON_HELD", std::to_string(kBound));
  MeasuredDaemon daemon = startMeasured();
  os::Process& process = daemon.Process;
  const auto memory = [&](std::string_view field) { return daemon.Memory(field); };
  const int64_t before = daemon.Before;
  std::vector<KnownRecord> records;
  for (size_t at = 0; at < kMaxKnown; ++at) records.push_back({fmt::format("{:0{}}", at, kMaxKnownName), {1, 1}});
  ASSERT_OK(MUST(NewRPCBackend())->Raise(PackKnown(records)));
  ASSERT_GT(memory("VmRSS:") - before, 3 << 20) << "it takes some MiB";

  ASSERT_TRUE(pipeline(400'000, [](size_t i) { return setCall(fmt::format("{:x}", i), "v"); }));
  // Past it by little more than what the cache takes between two looks at its memory.
  EXPECT_LT(memory("VmHWM:"), before + kBound + (2 << 20));
  EXPECT_EQ(MUST(MUST(NewRPCBackend())->Get("61a7f")), "v");
  EXPECT_EQ(MUST(MUST(NewRPCBackend())->Known()), PackKnown(records));
  kill(process.ID(), SIGKILL);
  Ignore(process.Wait());
}

// A large reply of the daemon's own, as all that it knows of versions, counts against its bound only until its client
// has taken it or has left: replies long gone would otherwise fill the bound, until the daemon refused every reply and
// every large call.
TEST_F(Daemon, CountsItsOwnReplyUntilItIsTakenOrItsClientLeaves) {
  const ScopedEnv bound("TEST_DAEMON_HELD", std::to_string(16 << 20));
  os::Process process = MUST(os::Process::Start({.Args = {MUST(os::Executable()), "daemon"}}));
  ASSERT_TRUE(eventually([] { return NewRPCBackend().ok(); }));
  // Not through a command's backend, which gives each call a second: a checked build's daemon takes most of that to
  // raise all these records, and on a loaded host each of the dozen passes of a reply through the socket can wait for a
  // CPU. A refusal still fails the call as it comes, as the daemon closes the connection.
  os::File socket = MUST(os::DialUnix(MUST(SocketPath())));
  const auto bind = [&socket](const task::Context& context) { socket.SetContext(context); };
  rpc::Client patient({.In = socket, .Out = socket, .BoundReads = bind, .BoundWrites = bind});
  const auto call = [&patient](std::string_view method, std::string_view argument) {
    return patient.Call(method, argument, task::Context().WithTimeout(1min));
  };
  std::vector<KnownRecord> records;
  for (size_t at = 0; at < kMaxKnown; ++at) records.push_back({fmt::format("{:0{}}", at, kMaxKnownName), {1, 1}});
  ASSERT_OK(call(kRaiseMethod, PackKnown(records)));
  const size_t replySize = MUST(call(kKnownMethod, "")).size();
  ASSERT_GT(replySize, 2U << 20) << "more than a socket's buffer takes, so that it waits";

  // Each more than the bound would hold at once, were they never uncounted.
  const std::string known = MUST(rpc::FrameStart(rpc::Packer().Number(1).Field(kKnownMethod).Take(), 0));
  for (int client = 0; client < 20; ++client) {
    os::File leaving = MUST(os::DialUnix(MUST(SocketPath())));
    ASSERT_OK(leaving.Write(known));
    pollfd answered = {.fd = leaving.Descriptor(), .events = POLLIN};
    ASSERT_EQ(poll(&answered, 1, 10'000), 1);
  }
  for (int reply = 0; reply < 20; ++reply) {
    const Result<std::string> taken = call(kKnownMethod, "");
    ASSERT_OK(taken) << "refused after " << reply << " replies";
    ASSERT_EQ(taken->size(), replySize);
  }
  ASSERT_OK(call(kSetMethod, rpc::Packer().Field("large").Rest(std::string(12 << 20, 'x')).Take()));
  EXPECT_EQ(MUST(call(kGetMethod, "large")).size(), 12U << 20);
  kill(process.ID(), SIGKILL);
  Ignore(process.Wait());
}

// Clients that each call a method of a long unknown name and never take the error: what the errors hold counts against
// the bound like every other reply, and none quotes more than a few bytes of the name.
TEST_F(Daemon, StaysWithinItsBoundWhenClientsLeaveItsErrorsUnread) {
  if (kSanitized) GTEST_SKIP() << "a checked build's allocator keeps freed memory aside, so its peak says little";
  MeasuredDaemon daemon = startMeasured();
  os::Process& process = daemon.Process;
  const auto memory = [&](std::string_view field) { return daemon.Memory(field); };
  const int64_t before = daemon.Before;
  const int64_t bound = before + kMaxHeld + (16 << 20);

  const std::string call = rpc::Packer().Number(1).Field(std::string(62 << 20, '\xff')).Take();
  const std::string frame = MUST(rpc::FrameStart(call, 0));
  const std::string path = MUST(SocketPath());
  std::vector<os::File> unread;
  unread.reserve(6);  // each sender holds its client by reference
  std::vector<std::thread> senders;
  for (int i = 0; i < 6; ++i) {
    const os::File& client = unread.emplace_back(MUST(os::DialUnix(path)));
    ASSERT_EQ(fcntl(client.Descriptor(), F_SETFL, 0), 0);
    senders.emplace_back([&client, &frame] {
      for (size_t done = 0; done < frame.size();) {
        const ssize_t count = send(client.Descriptor(), frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
        if (count <= 0) return;
        done += static_cast<size_t>(count);
      }
    });
  }
  for (std::thread& sender : senders) sender.join();
  // Each has its error waiting, or was closed as what was on its way left no room.
  ASSERT_TRUE(eventually([&] {
    return std::all_of(unread.begin(), unread.end(), [](const os::File& client) {
      pollfd ready = {.fd = client.Descriptor(), .events = POLLIN};
      return poll(&ready, 1, 0) == 1;
    });
  }));
  ASSERT_OK(MUST(NewRPCBackend())->Set("small", "y"));
  EXPECT_EQ(MUST(NewRPCBackend())->Get("small").value_or("no answer"), "y");
  EXPECT_LT(memory("VmHWM:"), bound) << "before the calls " << before;

  os::File& answered = unread.front();
  answered.SetContext(task::Context().WithTimeout(10s));
  if (const Result<std::string> reply = rpc::ReadFrame(answered)) {
    ASSERT_LT(reply->size(), 512U);
    EXPECT_THAT(*reply, EndsWith(fmt::format("... ({} bytes)", 62 << 20)));
  }
  kill(process.ID(), SIGKILL);
  Ignore(process.Wait());
}

TEST(QueryCache, TheFirstValueUnderAKeyWins) {
  cache::InMemory queries;
  const auto resolveTo = [](int value) {
    return [value](std::string& storeKey) -> Result<int> {
      storeKey = "uuid";
      return value;
    };
  };
  EXPECT_FALSE(queries.Get<int>("uuid", [](std::string&) -> Result<int> { return Fail("no"); }).ok());
  EXPECT_EQ(MUST(queries.Get<int>("name", resolveTo(1))), 1);
  EXPECT_EQ(MUST(queries.Get<int>("other name", resolveTo(2))), 1);
  EXPECT_EQ(queries.Get<int>("uuid"), 1);
  EXPECT_EQ(queries.Get<int>("name"), std::nullopt);
  EXPECT_EQ(queries.Get<std::string>("uuid"), std::nullopt);
}

}  // namespace
}  // namespace qx::daemon
