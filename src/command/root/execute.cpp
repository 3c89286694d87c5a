#include "command/root/execute.h"

#include "command/account_mode/item_usage.h"
#include "command/daemon_start.h"
#include "command/root/help.h"
#include "command/root/pre_run.h"
#include "command/root/render_error.h"
#include "command/root/root.h"
#include "core/requesttrace/requesttrace.h"
#include "peers/desktopapp/desktopapp.h"
#include "peers/sdk/session.h"
#include "plugins/local/client.h"
#include "secrets/subprocess/subprocess.h"
#include "state/cache/cache.h"

namespace qx::command {
namespace {

int report(const Error& error, cli::Command& failed, const qxio::IO& io) {
  const Rendering rendering = RenderError(error);
  if (rendering.Message) Ignore(io.Stderr().Write("[ERROR] " + LogLine(*rendering.Message)));
  if (rendering.ShowUsage) Ignore(io.Stderr().Write(UsageText(failed)));
  return rendering.ExitCode;
}

// Each step bounds its own wait and reports nothing.
void runExitSteps(std::span<const std::string> commandLine, const time::Stopwatch& sinceStart) {
  if (!IsDaemonProcess(commandLine)) WaitForPendingItemUsageReports();
  cache::TellKnownAtExit();
  sdk::WaitForWASMCacheSave();
  requesttrace::LogSummary(sinceStart.Elapsed());
  localplugin::StopAll();
  desktopapp::Disconnect();
}

}  // namespace

int Execute(std::span<const std::string> commandLine) {
  const time::Stopwatch sinceStart;
  subprocess::SetExitHook(sdk::WaitForWASMCacheSave);
  Dependencies deps;
  Root root(deps);
  const Status ran = root.Run(commandLine);
  SayHeldDaemonFailure(deps.IO());
  const int exitCode = ran ? 0 : report(ran.error(), root.Chosen(), deps.IO());
  runExitSteps(commandLine, sinceStart);
  return exitCode;
}

}  // namespace qx::command
