#include "base/text/quote.h"
#include "command/plugin/plugin.h"
#include "command/plugin/scopes.h"
#include "terminal/output/color.h"
#include "terminal/qxio/prompts.h"

namespace qx::command {
namespace {

using Scopes = std::vector<DetailsPerScope>;

constexpr char kHelp[] = R"(Clear an existing shell plugin configuration.

You can clear one configuration at a time, in this order of precedence:

- Terminal session default
- Directory default, from the current directory to $HOME
- Global default

For example, if you're in the directory $HOME/projects/awesomeProject
and you have a terminal session default, directory defaults for $HOME
and $HOME/projects/awesomeProject, and a global default credential
configured, you would need to run 'qx plugin clear aws' four times to
clear all of your defaults.

To clear your global default credentials, terminal session default, and
the defaults for your current directory at the same time, run 'qx plugin
clear aws --all'.
)";

Result<bool> confirm(const qxio::Interactive& terminal, std::string_view question) {
  return QX_TRY(qxio::Choose(terminal, {"Yes", "No"}, question)) == 0;
}

class pluginClearCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "clear", .Aliases = {"reset"}, .Short = "Clear shell plugin configuration", .Long = kHelp};
    cmd.Flags.Add("all", all_,
                  "Clear all configurations for this plugin that apply to this directory and/or terminal session, "
                  "including the global default.");
    cmd.Flags.Add("force", force_, "Apply immediately without asking for confirmation.", {.Short = 'f'});
    Bind(Arg(query_, {.Name = "plugin-name"}));
  }

  Status Run() override {
    const qxio::IO& io = deps_.IO();
    const registry::Registry plugins = NewPluginRegistry(deps_);
    const auto [plugin, executable] = QX_TRY(plugins.GetByExecutable(query_));
    const profiles::Location location = QX_TRY(ProfileLocation(deps_, executable));
    // Failing on a profile that leads nowhere would leave no way to clear it, which is what plugin run advises.
    const Scopes scopes =
        QX_TRY(GetConfiguredCredentialsFromAllLayers(deps_, location, plugins, Unresolved::kShowAsStored));
    if (scopes.empty()) return io.Stderr().Print("Nothing found to clear for {}.\n", location.Name);

    QX_TRY(SetPluginUserAgent(plugin));
    const qxio::Interactive terminal = QX_TRY(io.HasInteractive());
    QX_TRY(io.Stdout().UnsafeRaw().Print("{}\n\nConfigured Credentials\n\n", StyledName(executable)));
    if (all_) {
      if (!force_ && !QX_TRY(confirmAll(terminal, scopes, executable.Name))) return io.Stderr().Write("Aborting...\n");
      QX_TRY(profiles::ClearAllProfileDetails(location));
    } else {
      QX_TRY(clearFirstLayer(terminal, scopes, location));
      QX_TRY(printSuccessMessage(executable.Name));
    }

    if (profiles::GetLocalProfile(location, plugins)) return {};
    return io.Stderr().Print(
        "\nAll configurations for {0} were cleared. Run `qx plugin init {0}` again to configure default credentials.\n",
        location.Name);
  }

 private:
  Status show(const Scopes& scopes) const {
    return PrintScopes(deps_, scopes, [](const DetailsPerScope& scope) {
      return output::kBold(fmt::format("→ {}: \n", scope.Description()));
    });
  }

  Result<bool> confirmAll(const qxio::Interactive& terminal, const Scopes& scopes, std::string_view name) const {
    QX_TRY(show(scopes));
    return confirm(terminal, output::kBold(fmt::format("Clear all configurations for {}?", Quote(name))));
  }

  Status clearFirstLayer(const qxio::Interactive& terminal, Scopes scopes, const profiles::Location& location) const {
    const profiles::ConfigurationLayerIndex layer = scopes.front().Index;
    std::erase_if(scopes, [&](const DetailsPerScope& scope) { return scope.Index != layer; });
    QX_TRY(show(scopes));
    const bool ask = !force_ && layer != profiles::ConfigurationLayerIndex::kTerminalSession;
    if (ask && !QX_TRY(confirm(terminal, "Clear the above credential(s)?"))) {
      return Fail("default credential removal denied");
    }
    return profiles::OpenLayer(layer, location)->ClearProfile();
  }

  Status printSuccessMessage(std::string_view name) const {
    qxio::SafeWriter out = deps_.IO().Stdout();
    QX_TRY(out.UnsafeRaw().Print("{}{}\n", output::kBoldGreen("✔ "), output::kBold("Successfully cleared!")));
    return out.Print("\n{} is now no longer using the above credential(s) to authenticate.\n", name);
  }

  std::string query_;
  bool force_ = false;
  bool all_ = false;
};

}  // namespace

void RegisterPluginClear(cli::Command& parent, Dependencies& deps) { Add<pluginClearCommand>(parent, deps); }

}  // namespace qx::command
