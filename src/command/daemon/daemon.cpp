#include "command/daemon/daemon.h"

#include "state/daemon/daemon.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"(Start a daemon process.

The daemon periodically cleans up expired session files. It also manages the
cache and handles cache requests.

By default, the daemon ends itself after 24 hours of inactivity. Use the
'--timeout' flag to change this. A timeout of 0 stops the daemon from quitting
automatically.

The 'QX_SOCK' environment variable identifies the path of the Unix-domain
socket between the daemon and its clients.)";

class daemonCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "daemon",
                 .Aliases = {"cleanup"},
                 .Short = "Remove expired session files and act as cache",
                 .Long = kHelp,
                 .Hidden = true};
    cmd.Flags.Add("background", background_, "Run in the background.", {.Short = 'd'});
    cmd.Flags.Add("verbose", verbose_, "Print diagnostic messages to stdout.", {.Short = 'v'});
    cmd.Flags.Add("timeout", timeout_, "Set duration until daemon quits from inactivity.", {.Short = 't'});
    cmd.PreRun = nullptr;  // arguments are ignored
  }

  Status Run() override {
    if (background_) {
      QX_TRY(daemon::StartDaemonProcess(daemon::ForkMode::kForeground));
      return {};
    }
    QX_TRY(daemon::DetachStandardStreams(verbose_));
    qxio::SafeWriter diagnostics = verbose_ ? deps_.IO().Stdout() : qxio::SafeWriter::Discard();
    daemon::RunDaemon(diagnostics, timeout_);
    return {};
  }

 private:
  bool background_ = false;
  bool verbose_ = false;
  time::Duration timeout_ = daemon::kDefaultTimeout;
};

}  // namespace

void RegisterDaemon(cli::Command& parent, Dependencies& deps) { Add<daemonCommand>(parent, deps); }

}  // namespace qx::command
