#include "e2e/harness.h"

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include "base/os/env.h"
#include "base/os/path.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"

void qx::json::PrintTo(const Value& value, std::ostream* stream) { *stream << Encode(value); }

namespace qx::e2e {
namespace {

std::string programDirectory() { return path::Dir(MUST(os::Executable())); }

}  // namespace

std::ostream& operator<<(std::ostream& stream, const Outcome& outcome) {
  return stream << fmt::format("exit code {}\nstdout: {}\nstderr: {}", outcome.Code, outcome.Out, outcome.Err);
}

::testing::AssertionResult Failed(const Outcome& outcome, std::string_view message) {
  if (outcome.Code > 0 && text::Contains(outcome.Err, message)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "wanted a failure with " << Quote(message) << ", got " << outcome;
}

size_t ChildrenPeakBytes() {
  if (kSanitized) return 0;
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<size_t>(usage.ru_maxrss) * 1024;
}

QxTest::QxTest()
    : Env{{"HOME", Home},
          {"TMPDIR", Root / "tmp"},
          {"XDG_RUNTIME_DIR", Root / "run"},
          {"PATH", programDirectory() + ":" + os::Getenv("PATH")},
          {"LANG", "C.UTF-8"},
          {"TERM", "xterm"},
          {"TZ", "UTC"},
          // As a script must, since a sign-in without a terminal saves no new device.
          {"QX_DEVICE", sandbox::NewID()}} {
  for (const char* variable : {"HOME", "TMPDIR", "XDG_RUNTIME_DIR"}) MUST(os::Mkdir(Env[variable]));
  for (const char* variable : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
    if (const auto value = os::LookupEnv(variable)) Env[variable] = *value;
  }
}

QxTest::~QxTest() { StopDaemon(); }

sandbox::Sandbox& QxTest::Box() {
  if (!box_) {
    box_ = std::make_unique<sandbox::Sandbox>();
    Env["SSL_CERT_FILE"] = Root.Write("certificate.pem", box_->Certificate.PEM);
  }
  return *box_;
}

sandbox::DesktopApp& QxTest::App() {
  if (!app_) {
    app_ = std::make_unique<sandbox::DesktopApp>(Env["XDG_RUNTIME_DIR"]);
    app_->AddAccount(Box().Service, Box().Owner);
    const std::string configHome = Env.contains("XDG_CONFIG_HOME") ? Env["XDG_CONFIG_HOME"] : Home + "/.config";
    MUST(sandbox::DesktopApp::WriteSettings(configHome, true));
  }
  return *app_;
}

sandbox::Proxy& QxTest::Proxy() {
  if (!proxy_) {
    proxy_ = std::make_unique<sandbox::Proxy>();
    Env["HTTPS_PROXY"] = proxy_->URL();
  }
  return *proxy_;
}

void QxTest::UseDesktopApp() {
  App();
  Env.erase("QX_SERVICE_ACCOUNT_TOKEN");
  Env.erase("QX_ACCOUNT");
  Ok({"signin", "--account", Box().Owner.UUID});
}

void QxTest::SignIn(const sandbox::Member& member) {
  Env.erase("QX_SERVICE_ACCOUNT_TOKEN");
  const std::string token =
      Ok({"account", "add", "--address", Box().Service.URL(), "--email", member.Email, "--secret-key",
          member.SecretKey.String(), "--shorthand", "s" + sandbox::NewID(), "--signin", "--raw"},
         member.Password + "\n");
  Env["QX_SESSION_" + member.UUID] = text::TrimSpace(token);
  Env["QX_ACCOUNT"] = member.UUID;
}

Outcome QxTest::Qx(const Args& args, std::string_view input) {
  Args words = args;
  words.insert(words.begin(), "qx");
  return run(CommandOf(std::move(words)), input);
}

std::string QxTest::Ok(const Args& args, std::string_view input) {
  Outcome outcome = Qx(args, input);
  if (outcome.Code != 0) {
    throw std::runtime_error(fmt::format("qx {}: {}", text::Join(args, " "), ::testing::PrintToString(outcome)));
  }
  return std::move(outcome.Out);
}

json::Value QxTest::Json(Args args, std::string_view input) {
  args.insert(args.end(), {"--format", "json"});
  return MUST(json::Parse(Ok(args, input)));
}

Outcome QxTest::Sh(std::string_view script, std::string_view input) {
  return run(CommandOf({"bash", "-o", "pipefail", "-c", std::string(script)}), input);
}

os::Command QxTest::CommandOf(Args words) const {
  os::Command command{.Args = std::move(words), .Dir = Home, .NewSession = true, .CloseInherited = true};
  if (command.Args.front() == "qx") command.Path = path::Join(programDirectory(), "qx");
  command.Env.emplace();
  for (const auto& [name, value] : Env) command.Env->push_back(name + "=" + value);
  return command;
}

Outcome QxTest::run(const os::Command& command, std::string_view input) {
  os::Output output = MUST(os::Capture(command, input, task::Context().WithTimeout(2min)));
  return {output.Exit.Code, std::move(output.Stdout), std::move(output.Stderr)};
}

std::string QxTest::FaultPreload() {
  return "LD_PRELOAD=" + path::Join(programDirectory(), "libqx_file_system_faults.so");
}

// By the directories in its environment rather than its PID file, which a new daemon may not have written yet. Only a
// process that may trace others can read the environment of a daemon, so without that power the PID file has to do.
std::vector<pid_t> QxTest::Daemons() const {
  const auto alive = [](const std::string& id) {
    const std::string stat = os::ReadFile(path::Join("/proc", id, "stat")).value_or("");
    const size_t name = stat.rfind(')');
    return name != std::string::npos && name + 2 < stat.size() && stat[name + 2] != 'Z';
  };
  const auto runtime = Env.find("XDG_RUNTIME_DIR");
  const Result<int64_t> written =
      text::ParseInt(runtime == Env.end() ? "" : os::ReadFile(runtime->second + "/qx-daemon.pid").value_or(""));
  std::vector<pid_t> found;
  for (const std::string& name : os::ReadDir("/proc").value_or({})) {
    const Result<int64_t> id = text::ParseInt(name);
    if (!id || !text::Contains(os::ReadFile(path::Join("/proc", name, "cmdline")).value_or(""), "daemon")) continue;
    const std::string environment = os::ReadFile(path::Join("/proc", name, "environ")).value_or("");
    // The PID file counts only where the environment cannot be read: a stale one may name another test's daemon.
    if (!(text::Contains(environment, Root.Path() + "/") || (environment.empty() && written && *written == *id))) {
      continue;
    }
    if (alive(name)) found.push_back(static_cast<pid_t>(*id));
  }
  return found;
}

// A killed daemon holds its lock until it has died, and one starting in the background may come after the first look,
// so the search goes on until it finds none alive: a daemon started next would otherwise find the lock held and leave.
void QxTest::StopDaemon() {
  for (int look = 0; look < 1000; ++look) {
    const std::vector<pid_t> alive = Daemons();
    if (alive.empty()) return;
    for (const pid_t id : alive) kill(id, SIGKILL);
    usleep(10'000);
  }
  ADD_FAILURE() << "a daemon of this test outlived ten seconds of SIGKILL";
}

}  // namespace qx::e2e
