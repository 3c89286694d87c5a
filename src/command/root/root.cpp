#include "command/root/root.h"

#include "command/root/commands.h"
#include "command/root/help.h"
#include "command/root/pre_run.h"
#include "core/env/env.h"
#include "core/settings/settings.h"
#include "core/settings/version.h"
#include "platform/cli/completion.h"
#include "platform/cli/parse.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"(Torvane CLI brings Torvane to your terminal.

Turn on the Torvane app integration and sign in to get started. Run
'qx signin --help' to learn more.

For more help, read our documentation:
{}/cli

Torvane CLI is built using open-source software. View our credits and
licenses:
{}/qx/credits/stable/credits.html)";

}  // namespace

Root::Root(Dependencies& deps) : deps_(deps) {
  command_.About = {.Use = "qx",
                    .Short = "Torvane CLI",
                    .Long = fmt::format(kHelp, settings::kDocumentationURL, settings::kReleaseDownloadURL)};
  command_.AddHelpFlag("Get help for qx.");
  command_.Flags.Add("version", version_, "Print the version of qx.", {.Short = 'v'});
  registerGlobalFlags();
  command_.AddCommandsOnDemand([&deps](cli::Command& root) { RegisterCommands(root, deps); });
}

void Root::registerGlobalFlags() {
  GlobalFlags& values = deps_.Flags;
  values.Cache = env::OptionalBool("QX_CACHE").value_or(true);
  values.ISOTimestamps = env::OptionalBool("QX_ISO_TIMESTAMPS").value_or(false);
  values.Debug = env::OptionalBool("QX_DEBUG").value_or(false);

  cli::FlagSet& flags = command_.PersistentFlags;
  flags.Add("account", values.Account,
            "Select the `account` to execute the command by account shorthand, sign-in address, account ID, or user "
            "ID. For a list of available accounts, run 'qx account list'. Can be set as the QX_ACCOUNT environment "
            "variable.");
  flags.Add("session", values.Session,
            "Authenticate with this session `token`. Torvane CLI outputs session tokens for successful 'qx signin' "
            "commands when Torvane app integration is not enabled.");
  flags.Add("cache", values.Cache,
            "Store and use cached information. Caching is enabled by default on UNIX-like systems. Caching is not "
            "available on Windows. Options: true, false. Can also be set with the QX_CACHE environment variable.");
  flags.Add("config", values.ConfigDir, "Use this configuration `directory`.");
  flags.Add("iso-timestamps", values.ISOTimestamps,
            "Format timestamps according to ISO 8601 / RFC 3339. Can be set as the QX_ISO_TIMESTAMPS environment "
            "variable.");
  flags.Add("no-color", values.NoColor, "Print output without color.");
  flags.Add("encoding", values.Encoding,
            "Use this character encoding `type`. Default: UTF-8. Supported: SHIFT_JIS, gbk.");
  flags.Add("debug", values.Debug,
            "Enable debug mode. Can also be enabled by setting the QX_DEBUG environment variable to true.");
  RegisterFormatFlag(flags, format_);
}

Status Root::Run(std::span<const std::string> commandLine) {
  qxio::SafeWriter out = deps_.IO().Stdout();
  if (!commandLine.empty() && commandLine.front() == cli::kCompleteRequest) {
    return out.Write(cli::Complete(command_, commandLine.subspan(1)));
  }

  const cli::Match match = cli::Find(command_, commandLine);
  chosen_ = match.Found;
  std::vector<std::string> args = QX_TRY(cli::Parse(match));
  if (version_ && !chosen_->HelpWanted()) return out.Print("{}\n", settings::kVersion);
  if (chosen_->HelpWanted() || !chosen_->Run) return out.Write(HelpText(*chosen_));

  deps_.Flags.Format = format_.Value();
  QX_TRY(PreRun(deps_, commandLine, *chosen_, args));
  return cli::RunHooks(*chosen_, args);
}

}  // namespace qx::command
