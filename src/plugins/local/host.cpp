#include "plugins/local/host.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>

#include "base/json/record.h"
#include "base/log/log.h"
#include "base/os/env.h"
#include "base/os/path.h"
#include "base/os/socket.h"
#include "base/task/event.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "core/settings/settings.h"
#include "plugins/local/client.h"
#include "plugins/local/proto.h"

namespace qx::localplugin {
namespace {

// How long a plugin has to end by itself once we have hung up.
constexpr time::Duration kStopGrace = 500ms;

// The greeting carries a certificate of a few kilobytes; a reply, files of a few kilobytes each.
constexpr size_t kMaxGreeting = 64 << 10;
constexpr size_t kMaxReply = 16 << 20;

struct Managed {
  std::mutex Mutex;
  std::vector<std::weak_ptr<PluginProcess>> Processes;
};

Managed& managed() {
  static Managed all;
  return all;
}

// What the log takes of each stream of a plugin, where a line counts at least as much as the head that the log gives
// it. The rest is read and dropped, so that the plugin is not held up.
constexpr size_t kMaxLoggedOutput = 1 << 20;
constexpr size_t kLineCost = 64;

// Passes a plugin's output on to the diagnostic log, without the level tag that a line may begin with.
void logOutput(os::File pipe, std::string name) {
  task::Spawn([source = std::make_shared<os::File>(std::move(pipe)), name = std::move(name)] {
    source->SetContext({});
    std::array<char, 4096> buffer;
    size_t logged = 0;
    while (const size_t count = source->Read(buffer).value_or(0)) {
      // Past the bound, what it writes is only taken off the pipe.
      if (logged >= kMaxLoggedOutput) continue;
      for (const std::string& line : text::Lines({buffer.data(), count})) {
        logged += std::max(line.size(), kLineCost);
        if (logged >= kMaxLoggedOutput) {
          log::Debug(fmt::format("plugin {} wrote more than the log takes; the rest of its output is dropped", name));
          break;
        }
        log::Debug(text::TrimSpace(line.starts_with('[') ? line.substr(line.find(']') + 1) : line));
      }
    }
  });
}

std::vector<std::string> environment(const tls::Certificate& certificate) {
  std::vector<std::string> variables = os::Environ();
  variables.push_back(fmt::format("{}={}", proto::kCookieVariable, settings::kPluginHandshakeCookie));
  variables.push_back(fmt::format("{}={}", proto::kVersionVariable, proto::kProtocolVersion));
  variables.push_back(fmt::format("{}={}", proto::kCertificateVariable, certificate.PEM));
  return variables;
}

// Has the kernel kill the group as soon as either end of the pipe closes, as they do however we end. Our terminal's
// signals do not reach a plugin, and one that is stuck would never notice the hang-up.
void tieToPipe(pid_t group, const os::Pipe& pipe) {
  for (const int end : {pipe.ReadEnd.Descriptor(), pipe.WriteEnd.Descriptor()}) {
    fcntl(end, F_SETOWN, -group);
    fcntl(end, F_SETSIG, SIGKILL);
    fcntl(end, F_SETFL, O_ASYNC);
  }
}

Result<proto::Greeting> readGreeting(os::File& output) {
  const std::optional<std::string> line = QX_TRY(io::ReadLine(output, kMaxGreeting), "reading the handshake");
  if (!line) return Fail("the plugin exited before the handshake");
  auto greeting = json::Decode<proto::Greeting>(*line);
  if (!greeting || !greeting->Protocol) return Fail("the first line of the plugin's output is no handshake");
  if (*greeting->Protocol != proto::kProtocolVersion) return ProtocolMismatch(*greeting->Protocol);
  return greeting;
}

// It stays a zombie, so that its ID cannot pass to another process before the rest of its family is found.
void awaitExit(pid_t process, time::Duration grace) {
  const time::Stopwatch waited;
  for (siginfo_t info{}; waitid(P_PID, process, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;) {
    if (waited.Elapsed() >= grace) return;
    Ignore(task::Context().Sleep(10ms));
  }
}

Error explain(const Error& error, time::Duration timeout) {
  if (error.Is(task::ErrDeadlineExceeded))
    return Fail("the plugin did not answer in {}", time::FormatDuration(timeout));
  if (error.Is(io::ErrEOF) || os::HasCode(error, EPIPE) || os::HasCode(error, ECONNRESET)) {
    return Fail("the plugin hung up");
  }
  return error;
}

}  // namespace

std::string ProtocolMismatch::Message() const {
  return fmt::format("incompatible API version with plugin. Plugin version: {}, accepted: {}", Version,
                     proto::kProtocolVersion);
}

PluginProcess::PluginProcess(os::Process process, os::File socket, os::Pipe lifeline)
    : process_(process), socket_(std::move(socket)), lifeline_(std::move(lifeline)) {
  tieToPipe(process_.ID(), lifeline_);
}

Result<std::shared_ptr<PluginProcess>> PluginProcess::Start(const std::string& path) {
  const auto certificate = tls::Certificate::Generate({});
  os::SocketPair sockets = QX_TRY(os::MakeSocketPair());
  os::Pipe output = QX_TRY(os::MakePipe());
  os::Pipe errors = QX_TRY(os::MakePipe());
  os::Pipe lifeline = QX_TRY(os::MakePipe());
  const os::Process started = QX_TRY(os::Process::Start({.Args = {path},
                                                         .Path = path,
                                                         .Env = environment(certificate),
                                                         .Stdin = &sockets.Theirs,
                                                         .Stdout = &output.WriteEnd,
                                                         .Stderr = &errors.WriteEnd,
                                                         .NewSession = true,
                                                         .CloseInherited = true}));
  const auto process = std::make_shared<PluginProcess>(started, std::move(sockets.Ours), std::move(lifeline));
  // Our copies of its ends would hide its exit.
  sockets.Theirs = {};
  output.WriteEnd = {};
  errors.WriteEnd = {};

  logOutput(std::move(errors.ReadEnd), path::Base(path));
  if (const Status met = process->handshake(output.ReadEnd, certificate); !met) {
    return explain(met.error(), kStartTimeout);
  }
  logOutput(std::move(output.ReadEnd), path::Base(path));

  const std::lock_guard lock(managed().Mutex);
  managed().Processes.push_back(process);
  return process;
}

Status PluginProcess::handshake(os::File& output, const tls::Certificate& certificate) {
  const task::Context deadline = task::Context().WithTimeout(kStartTimeout);
  output.SetContext(deadline);
  socket_.SetContext(deadline);
  const proto::Greeting greeting = QX_TRY(readGreeting(output));
  connection_ = QX_TRY(tls::Connection::Establish(socket_, tls::Role::kClient, certificate, greeting.Certificate));
  client_.emplace(rpc::Link{.In = *connection_, .Out = *connection_, .MaxReply = kMaxReply});
  return {};
}

Result<std::string> PluginProcess::Call(std::string_view method, std::string_view argument, time::Duration timeout) {
  const std::lock_guard lock(callMutex_);
  socket_.SetContext(task::Context().WithTimeout(timeout));
  Result<std::string> reply = client_->Call(method, argument);
  if (!reply) return explain(reply.error(), timeout);
  return reply;
}

void PluginProcess::Stop() {
  std::call_once(stopped_, [this] {
    os::Shutdown(socket_);
    if (client_) awaitExit(process_.ID(), kStopGrace);
    // Also what it started, even in a session of its own.
    os::KillFamily(process_.ID());
    Ignore(process_.Wait());
  });
}

void StopAll() {
  const std::lock_guard lock(managed().Mutex);
  for (const std::weak_ptr<PluginProcess>& entry : std::exchange(managed().Processes, {})) {
    if (const auto process = entry.lock()) process->Stop();
  }
}

}  // namespace qx::localplugin
