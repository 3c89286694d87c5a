#include "base/log/log.h"
#include "base/os/error.h"
#include "base/text/quote.h"
#include "base/text/strings.h"
#include "command/plugin/alias_file.h"
#include "command/plugin/plugin.h"
#include "command/plugin/scopes.h"
#include "terminal/output/color.h"

namespace qx::command {
namespace {

using output::kBold;
using output::kGreen;
using output::kRed;

constexpr char kHelp[] = R"(Inspect your existing shell plugin configurations.

You can run 'qx plugin inspect' to select a plugin from the list of
all available plugins, or 'qx plugin inspect <plugin-executable>' to inspect
a specific plugin.

Torvane CLI returns a list of the credentials you've configured
to use with the plugin and their default scopes, as well as configured
alias details.
)";

class pluginInspectCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "inspect",
                 .Aliases = {"info"},
                 .Short = "Inspect your existing shell plugin configurations",
                 .Long = kHelp};
    Bind(Arg(query_, {.Name = "plugin-name", .Optional = true}));
  }

  Status Run() override {
    const registry::Registry plugins = NewPluginRegistry(deps_);
    const qxio::Interactive terminal = QX_TRY(deps_.IO().HasInteractive());
    if (query_.empty()) {
      query_ = QX_TRY(PromptWithPluginList("Choose which CLI configuration to inspect:", plugins, terminal));
    }
    const auto [plugin, executable] = QX_TRY(plugins.GetByExecutable(query_));
    QX_TRY(SetPluginUserAgent(plugin));
    const std::string aliasFile = QX_TRY(AliasFilePath(deps_.Flags.ConfigDir));

    QX_TRY(out().Print("\n{}\n\n", StyledName(executable)));
    QX_TRY(printAliasInfo(aliasFile, executable.Command()));
    // A working directory that has been deleted only means that there are no directory profiles.
    const profiles::Location nowhere{executable.Command(), deps_.Flags.ConfigDir};
    return printDefaultItemSummary(ProfileLocation(deps_, executable).value_or(nowhere), plugins);
  }

 private:
  io::Writer& out() const { return deps_.IO().Stdout().UnsafeRaw(); }

  Status printAliasInfo(const std::string& path, const std::string& command) const {
    QX_TRY(out().Write(kBold("Configured Aliases\n\n")));
    const std::string advice = fmt::format("Run 'qx plugin init {}' to configure an alias.", command);
    // Read as init reads it, so that a pipe or a device in its place is refused rather than waited for; whatever the
    // cause, the message is the one of a missing file, and init names the cause.
    const Result<std::string> aliases = ReadAliasFile(path);
    if (!aliases) {
      if (!os::IsNotExist(aliases.error())) log::Debug("cannot read the alias file", {{"err", aliases.error()}});
      return Fail("No plugin aliases have been set-up yet. {}", advice);
    }

    QX_TRY(out().Write(text::Contains(*aliases, GetAliasCommand(command))
                           ? kGreen(fmt::format("✔ Alias for {} configured\n", Quote(command)))
                           : kRed(fmt::format("✘ Alias for {} not configured. {}\n", Quote(command), advice))));
    if (AliasesSourced()) return out().Write(kGreen(fmt::format("✔ Aliases sourced ({})\n", path)));
    return out().Write(kRed(fmt::format(
        "✘ Aliases not sourced. Run 'source {}' to be able to use Torvane Shell Plugins.\n", text::ShellQuote(path))));
  }

  Status printDefaultItemSummary(const profiles::Location& location, const registry::Registry& plugins) const {
    QX_TRY(out().Print("{}\n\n", kBold("\nConfigured Credentials")));
    const auto scopes = GetConfiguredCredentialsFromAllLayers(deps_, location, plugins, Unresolved::kFail);
    if (!scopes) {
      Ignore(out().Write("\n"));
      return scopes.error();
    }
    if (scopes->empty()) {
      return deps_.IO().Stdout().Print(
          "No settings currently configured. Run `qx plugin init {}` to configure a credential.\n", location.Name);
    }
    return PrintScopes(deps_, *scopes, [&](const DetailsPerScope& scope) {
      const bool wins = scopes->size() > 1 && &scope == &scopes->front();
      return kGreen("✔ " + scope.Description() + ": ") + (wins ? kBold(" (takes precedence)") : "") + "\n";
    });
  }

  std::string query_;
};

}  // namespace

void RegisterPluginInspect(cli::Command& parent, Dependencies& deps) { Add<pluginInspectCommand>(parent, deps); }

}  // namespace qx::command
