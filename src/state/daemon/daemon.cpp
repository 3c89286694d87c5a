#include "state/daemon/daemon.h"

#include <limits.h>
#include <malloc.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/os/ending_signal.h"
#include "base/os/env.h"
#include "base/os/error.h"
#include "base/os/path.h"
#include "base/os/process.h"
#include "platform/rpc/rpc.h"
#include "state/daemon/cleaner.h"
#include "state/daemon/memory_cache.h"
#include "state/daemon/pid_file.h"
#include "state/daemon/socket.h"
#include "state/sessionfile/sessionfile.h"

namespace qx::daemon {
namespace {

// The daemon's socket and PID file, which it removes however it ends where it can still run code: by its time-out, and
// by any signal whose default would end it, SIGTERM, SIGINT and SIGHUP among them (not SIGKILL). A file that stands at
// their paths in their place stays: a newer daemon's may, once something else removed these. The socket goes first,
// while the lock still keeps a newer daemon from its path. A signal handler reads them, so they are filled before
// they are marked noted.
struct OwnFile {
  char Path[PATH_MAX];
  dev_t Device;
  ino_t Inode;
  std::atomic<bool> Noted;
};
enum : size_t { kSocketFile, kPIDFile };
std::array<OwnFile, 2> ownFiles;

// As the file at the path is now.
void noteOwnFile(size_t index, std::string_view path) {
  OwnFile& own = ownFiles[index];
  const Result<os::FileInfo> info = os::Lstat(path);
  if (!info || path.size() >= sizeof own.Path) return;
  path.copy(own.Path, path.size());
  own.Path[path.size()] = '\0';
  own.Device = info->Device;
  own.Inode = info->Inode;
  own.Noted = true;
}

// Only what a signal handler may do.
void removeOwnFiles() {
  for (OwnFile& own : ownFiles) {
    struct stat info {};
    if (own.Noted.exchange(false) && lstat(own.Path, &info) == 0 && info.st_dev == own.Device &&
        info.st_ino == own.Inode) {
      unlink(own.Path);
    }
  }
}

// Listens, and notes the socket before a signal can end the daemon between the two.
Result<os::File> listenNoted() {
  const os::EndingSignalsHeld held;
  Result<os::File> listener = Listen();
  if (listener) noteOwnFile(kSocketFile, listener->Name());
  return listener;
}

// A connection, read as its bytes come and written as it takes them.
struct Client {
  os::File Socket;
  rpc::FrameReader Calls;
  std::deque<Value> Replies;  // the front one sent in part
  size_t Sent = 0;
  size_t Counted = 0;       // of the cache's bound, by the frame on its way
  size_t ReplyCounted = 0;  // of the cache's bound, by the replies that the cache does not hold
  time::Duration Since{};   // of the daemon's uptime, when it connected or last finished a call or a reply
};

class Server {
 public:
  Server(io::Writer& output, const Limits& limits)
      : output_(&output), cache_(reporter(), limits.Held), limits_(limits) {}

  void Print(std::string_view message) {
    const std::lock_guard lock(outputMutex_);
    if (output_ != nullptr) Ignore(output_->Write(message));
  }

  void ReleaseOutput() {
    const std::lock_guard lock(outputMutex_);
    output_ = nullptr;
  }

  // False when nothing can be served, as when a file or a directory stands where the socket goes, or when the limit of
  // open files leaves no room for a connection.
  bool Listen() {
    const size_t room = roomForConnections();
    if (room == 0) {
      rlimit files{};
      if (getrlimit(RLIMIT_NOFILE, &files) != 0) files.rlim_cur = 0;
      Print(
          fmt::format("Couldn't serve: a limit of {} open files (ulimit -n) leaves no room for a connection beside the "
                      "{} that the daemon keeps for itself.\n",
                      files.rlim_cur, kSpareDescriptors));
      return false;
    }
    Result<os::File> listener = listenNoted();
    if (!listener) {
      Print(fmt::format("{}\n", listener.error()));
      return false;
    }
    listener_ = *std::move(listener);
    limits_.Connections = std::min(limits_.Connections, room);
    return true;
  }

  // Sleeps between calls and cleanings: an idle daemon should not wake the machine.
  void Run(time::Duration timeout) {
    Cleaner cleaner(reporter());
    for (time::Duration nextCleaning{};;) {
      if (uptime_.Elapsed() >= nextCleaning) nextCleaning = uptime_.Elapsed() + cleaner.Run();
      const time::Duration idle = uptime_.Elapsed() - lastCall_;
      if (timeout > 0s && idle >= timeout) return;
      time::Duration wait = nextCleaning - uptime_.Elapsed();
      if (timeout > 0s) wait = std::min(wait, timeout - idle);
      serveWithin(wait);
    }
  }

 private:
  Report reporter() {
    return [this](std::string_view message) { Print(message); };
  }

  // Descriptors that the cleaner and the PID file may need besides the connections.
  static constexpr size_t kSpareDescriptors = 64;
  static constexpr time::Duration kAcceptPatience = 100ms;
  // What one client gets at each turn of the loop, so that one that sends or takes without pause holds up no other.
  static constexpr size_t kCallsPerTurn = 16;
  static constexpr size_t kBytesPerTurn = 1 << 20;

  size_t roomForConnections() const {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0) return 0;
    const rlim_t wanted = limits_.Connections + kSpareDescriptors;
    if (files.rlim_cur < wanted) {
      files.rlim_cur = std::min(files.rlim_max, wanted);
      if (setrlimit(RLIMIT_NOFILE, &files) != 0) Ignore(getrlimit(RLIMIT_NOFILE, &files));
    }
    return files.rlim_cur > kSpareDescriptors ? files.rlim_cur - kSpareDescriptors : 0;
  }

  void serveWithin(time::Duration wait) {
    std::vector<pollfd> watched = {{.fd = listener_.Descriptor(), .events = POLLIN}};
    for (const Client& client : clients_) {
      // A client gets no more answers than it takes.
      watched.push_back(
          {.fd = client.Socket.Descriptor(), .events = static_cast<short>(client.Replies.empty() ? POLLIN : POLLOUT)});
      wait = std::min(wait, client.Since + limits_.Idle - uptime_.Elapsed());
    }
    const int timeout = std::max(static_cast<int>(wait / 1ms), 0) + 1;
    if (poll(watched.data(), watched.size(), timeout) > 0) {
      for (size_t i = 1; i < watched.size(); ++i) {
        if (watched[i].revents == 0) continue;
        Client& client = clients_[i - 1];
        if (!(client.Replies.empty() ? readCalls(client) : sendReplies(client))) client.Socket = {};
      }
    }
    std::erase_if(clients_, [&](Client& client) {
      const bool gone = !client.Socket.IsOpen() || uptime_.Elapsed() - client.Since >= limits_.Idle;
      if (gone) {
        uncount(client);
        uncountReplies(client);
      }
      return gone;
    });
    if (watched[0].revents != 0) accept();
  }

  void accept() {
    // A connection may be gone before it is taken, and waiting for the next would hold up every other.
    listener_.SetContext(task::Context().WithTimeout(kAcceptPatience));
    Result<os::File> accepted = Accept(listener_);
    if (!accepted) {
      Print(fmt::format("{}\n", accepted.error()));
      // Until some close, the listener stays ready, and every wake-up would find it so.
      if (os::HasCode(accepted.error(), EMFILE) || os::HasCode(accepted.error(), ENFILE)) {
        time::SystemClock().Sleep(10ms);
      }
      return;
    }
    // Closed at once, its command goes on without the cache.
    if (clients_.size() >= limits_.Connections) {
      return Print(fmt::format("Refused a connection: {} are served at once.\n", clients_.size()));
    }
    clients_.push_back({.Socket = *std::move(accepted), .Calls = rpc::FrameReader(), .Since = uptime_.Elapsed()});
  }

  // Reads and answers calls until the client has to take a reply first, or has had its turn. False when it is to be
  // closed.
  bool readCalls(Client& client) {
    size_t calls = 0;
    for (size_t bytes = 0; client.Replies.empty() && calls < kCallsPerTurn && bytes < kBytesPerTurn;) {
      const std::span<char> space = client.Calls.Space();
      const ssize_t count = recv(client.Socket.Descriptor(), space.data(), space.size(), MSG_DONTWAIT);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) return errno == EAGAIN;
      if (count == 0 || !client.Calls.Commit(static_cast<size_t>(count)) || !countFrame(client)) return false;
      bytes += static_cast<size_t>(count);
      if (std::optional<std::string> frame = client.Calls.Take()) {
        ++calls;
        if (!answer(client, *frame) || !sendReplies(client)) return false;
      }
    }
    return true;
  }

  // A frame that has filled the reader's first step counts against the cache's bound, at its whole length, before it
  // takes more; one that does not fit closes its connection, which its command takes as a miss. A few clients that each
  // sent most of a large frame would otherwise take gigabytes. A frame that stops within its first step holds no more
  // than that, and so every connection at once no more than 16 MiB, and costs the cache nothing.
  bool countFrame(Client& client) {
    const std::optional<size_t> length = client.Calls.Length();
    if (client.Counted != 0 || !length || *length <= rpc::FrameReader::kFirstStep ||
        client.Calls.Arrived() < rpc::FrameReader::kFirstStep) {
      return true;
    }
    if (!cache_.Reserve(*length)) {
      Print(
          fmt::format("Refused a call of {} bytes: what is on its way to the cache leaves no room for it.\n", *length));
      return false;
    }
    client.Counted = *length;
    client.Calls.ReserveWhole();
    return true;
  }

  void uncount(Client& client) {
    cache_.Release(client.Counted);
    client.Counted = 0;
  }

  void uncountReplies(Client& client) {
    cache_.Release(client.ReplyCounted);
    client.ReplyCounted = 0;
  }

  bool answer(Client& client, std::string& frame) {
    // What the frame holds is the cache's to count from here on, if it keeps it.
    uncount(client);
    const Result<rpc::Call> call = rpc::ParseCall(frame);
    if (!call) return false;
    lastCall_ = client.Since = uptime_.Elapsed();
    Result<Value> result = cache_.Answer(call->Method, call->Argument, &frame);
    Value body = result ? *std::move(result) : std::make_shared<const std::string>(result.error().Message());
    Result<std::string> start = rpc::FrameStart(rpc::ReplyHead(call->ID, result.ok()), body->size());
    if (!start) return false;
    // A value that the cache holds is counted there, even once dropped. Any other reply, as an error's text, is counted
    // here until its client has taken it, unless it fits in the first step that each connection may hold uncounted: a
    // client that has a reply to take sends no more, so it holds that or a frame's start, never both. One that does not
    // fit closes its connection, as a call would.
    const size_t own = start->size() + (body.use_count() == 1 ? body->size() : 0);
    if (own > rpc::FrameReader::kFirstStep) {
      if (!cache_.Reserve(own)) {
        Print(fmt::format("Refused a reply of {} bytes: the cache leaves no room for it.\n", own));
        return false;
      }
      client.ReplyCounted = own;
    }
    client.Replies.push_back(std::make_shared<const std::string>(*std::move(start)));
    client.Replies.push_back(std::move(body));
    return true;
  }

  // Sends what the socket takes now. False when it is to be closed.
  bool sendReplies(Client& client) {
    for (size_t bytes = 0; !client.Replies.empty() && bytes < kBytesPerTurn;) {
      std::array<iovec, 8> parts{};
      size_t count = 0;
      for (auto reply = client.Replies.begin(); reply != client.Replies.end() && count < parts.size(); ++reply) {
        const size_t skipped = count == 0 ? client.Sent : 0;
        // sendmsg only reads them.
        parts[count++] = {.iov_base = const_cast<char*>((*reply)->data()) + skipped,
                          .iov_len = (*reply)->size() - skipped};
      }
      const msghdr message = {.msg_iov = parts.data(), .msg_iovlen = count};
      ssize_t sent = sendmsg(client.Socket.Descriptor(), &message, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) continue;
      if (sent < 0) return errno == EAGAIN;
      bytes += static_cast<size_t>(sent);
      for (client.Sent += static_cast<size_t>(sent); !client.Replies.empty();) {
        if (client.Sent < client.Replies.front()->size()) break;
        client.Sent -= client.Replies.front()->size();
        client.Replies.pop_front();
      }
    }
    if (client.Replies.empty()) {
      uncountReplies(client);
      client.Since = uptime_.Elapsed();
    }
    return true;
  }

  std::mutex outputMutex_;
  io::Writer* output_;
  MemoryCache cache_;
  Limits limits_;
  os::File listener_;
  std::vector<Client> clients_;
  const time::Stopwatch uptime_;
  time::Duration lastCall_{};
};

// By default the allocator would keep the buffers of the largest listing for the rest of the day.
void keepMemorySmall() {
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, kMappedFrom);
  mallopt(M_TOP_PAD, 128 << 10);  // glibc's own, as the larger pad of a command would stay behind each trim
}

// The daemon outlives its starter by up to a day, so it gets no token or other secret of the caller's: only what it
// needs to start and to find its files. Paths are made absolute, as it works in another directory.
Result<std::vector<std::string>> daemonEnvironment() {
  std::vector<std::string> variables;
  for (const char* name : {"HOME", "TMPDIR", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "QX_CONFIG_DIR", "QX_SOCK"}) {
    std::string location = os::Getenv(name);
    if (location.empty()) continue;
    if (!path::IsAbs(location)) location = QX_TRY(path::Abs(location));
    variables.push_back(fmt::format("{}={}", name, location));
  }
  for (const char* name : {"LD_LIBRARY_PATH", "QX_LOAD_DESKTOP_APP_SETTINGS"}) {
    if (const auto value = os::LookupEnv(name)) variables.push_back(fmt::format("{}={}", name, *value));
  }
  return variables;
}

}  // namespace

Result<bool> StartDaemonProcess(ForkMode mode) {
  if (QX_TRY(PIDFile::IsHeld())) return false;
  os::Command command = {.CloseInherited = true};
  command.Path = QX_TRY(os::Executable());
  command.Dir = QX_TRY(sessionfile::GetSessionDir());
  command.Env = QX_TRY(daemonEnvironment());
  command.Args = {path::Base(command.Path), "daemon"};
  if (mode == ForkMode::kBackground) {
    command.Args.emplace_back("--background");
    command.NewSession = true;
  } else if (mode != ForkMode::kForeground) {
    return Fail("internal: daemon can't start with unknown fork mode");
  }
  QX_TRY(os::Process::Start(command));
  return true;
}

Status DetachStandardStreams(bool keepStdout) {
  os::File null = QX_TRY(os::File::Open("/dev/null", O_RDWR));
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (stream == STDOUT_FILENO && keepStdout) continue;
    if (dup2(null.Descriptor(), stream) < 0) return os::SystemError("dup2", null.Name());
  }
  // Had a stream been closed, /dev/null itself now stands in its place.
  if (null.Descriptor() <= STDERR_FILENO) null.Release();
  return {};
}

void RunDaemon(io::Writer& output, time::Duration timeout, const Limits& limits) {
  // A signal that comes while the PID file is made waits until its removal is armed.
  std::optional<os::EndingSignalsHeld> held(std::in_place);
  Result<std::optional<PIDFile>> lock = PIDFile::Acquire();
  if (!lock) return Ignore(output.Print("Couldn't start daemon: Couldn't write or lock PID file: {}", lock.error()));
  if (!*lock) return;

  std::signal(SIGPIPE, SIG_IGN);
  if (const Result<std::string> path = PIDFile::Path()) noteOwnFile(kPIDFile, *path);
  const os::OnEndingSignal removal = os::OnEndingSignal::Call(removeOwnFiles);
  held.reset();
  keepMemorySmall();
  const auto server = std::make_unique<Server>(output, limits);
  server->Print("Starting cleanup process.\n");
  server->Print("Starting cache process.\n");
  // A daemon without a socket would only hold the lock, and keep a daemon that could listen from starting.
  if (server->Listen()) {
    server->Print(timeout > 0s ? fmt::format("Timeout set to {}.\n", time::FormatDuration(timeout))
                               : "Timeout off. The daemon won't terminate automatically.\n");
    server->Run(timeout);
  }

  removeOwnFiles();
  Ignore((*lock)->Remove());
  server->Print("Exit.\n");
  server->ReleaseOutput();
}

}  // namespace qx::daemon
