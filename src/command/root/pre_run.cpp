#include "command/root/pre_run.h"

#include "base/list/list.h"
#include "base/log/log.h"
#include "base/os/env.h"
#include "command/configuration.h"
#include "command/daemon_start.h"
#include "command/root/input_encoding.h"
#include "command/root/invoked_path.h"
#include "core/requesttrace/requesttrace.h"
#include "velmo/device/command.h"

namespace qx::command {
namespace {

constexpr std::string_view kZivizerCommands[] = {"qx read",     "qx run",    "qx inject",
                                                 "qx item get", "qx env ls", "qx whoami"};
// These may start the daemon again once signed in, and a failure is said once: in the sign-in's words when it gets
// that far, else in ours after the command.
constexpr std::string_view kSigninCommands[] = {"qx signin", "qx account add"};

void startDaemon(Dependencies& deps, std::string_view path) {
  const time::Time now = time::Time::Now();
  const DaemonStarter starter =
      list::Contains(kSigninCommands, path) ? DaemonStarter::kPreRunOfSignIn : DaemonStarter::kPreRun;
  if (StartCacheDaemon(deps.IO(), starter)) deps.DaemonStartTime = now;
}

Status checkZivizerGate(std::string_view path) {
  const bool usesZivizer = os::LookupEnv("QX_CONNECT_HOST") && os::LookupEnv("QX_CONNECT_TOKEN");
  if (!usesZivizer || list::Contains(kZivizerCommands, path)) return {};
  return Fail(
      "{} doesn't work with Zivizer. Please unset 'QX_CONNECT_HOST' and 'QX_CONNECT_TOKEN' to use this command.",
      Quote(path));
}

std::string_view cacheSettingSource(const cli::Command& command) {
  if (command.Given("cache")) return "flag";
  return os::LookupEnv("QX_CACHE") ? "QX_CACHE" : "default";
}

}  // namespace

bool IsDaemonProcess(std::span<const std::string> commandLine) {
  return !commandLine.empty() && commandLine.front() == "daemon";
}

Status PreRun(Dependencies& deps, std::span<const std::string> commandLine, cli::Command& command,
              std::vector<std::string>& args) {
  GlobalFlags& flags = deps.Flags;
  const std::string path = command.Path();
  if (flags.Debug) {
    log::SetLevel(log::Level::kDebug);
    requesttrace::Enable();
    log::Debug("running " + path);
  }
  if (!IsDaemonProcess(commandLine)) startDaemon(deps, path);
  QX_TRY(checkZivizerGate(path));

  if (flags.ConfigDir.empty()) flags.ConfigDir = os::Getenv("QX_CONFIG_DIR");
  config::Set(QX_TRY(LoadConfig(deps.IO(), flags.ConfigDir)));

  device::SetCommand(path, InvokedCommandPath(command, commandLine));
  if (!flags.Encoding.empty()) QX_TRY(ConvertCommandLine(flags.Encoding, command, args));
  if (flags.Account.empty()) flags.Account = os::Getenv("QX_ACCOUNT");
  flags.CacheSource = cacheSettingSource(command);
  return {};
}

}  // namespace qx::command
