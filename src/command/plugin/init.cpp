#include "base/text/quote.h"
#include "base/text/strings.h"
#include "command/plugin/alias_file.h"
#include "command/plugin/plugin.h"
#include "command/plugin/shared.h"
#include "core/settings/settings.h"
#include "plugins/setup/selection.h"
#include "terminal/output/color.h"
#include "terminal/qxio/prompts.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"(Choose a shell plugin to install and configure your default credentials. Bash,
Zsh, and fish shells are supported.

Shell plugins require the Torvane desktop app integration. Learn more:
{}/docs/cli/shell-plugins

To see all available plugins, run 'qx plugin list'.

CONFIGURE YOUR DEFAULT CREDENTIALS

Torvane CLI prompts you to select or import the credentials you want to
use with the third-party CLI, then returns a command to source your
'plugins.sh' file and make the plugin alias usable.

To use the plugin beyond the current terminal session, make sure
to add the source command to your RC file or shell profile (e.g.
'{}', '{}','{}'). For example:

	echo {} >> ~/.bashrc && source ~/.bashrc


CONFIGURATION OPTIONS

You can choose whether Torvane CLI remembers your configuration. With
any option, your credentials never leave your Torvane account.

- "Prompt me for each new terminal session" only configures the credentials for
the current terminal session. Once you exit the terminal, your default
is removed.

- "Use automatically when in this directory or subdirectories" makes your
credentials the default in the current directory and all its
subdirectories, as long as no other directory-specific defaults are set
in them. A terminal-session default takes precedence over a
directory-specific one.

- "Use as global default on my system" sets the credentials as the default
in all terminal sessions and directories. A directory-specific default
takes precedence over a global one.

)";

constexpr char kScopeHelp[] = R"(This allows you to persist this configuration, either:
- Globally, stored in {1}
- Scoped to a directory, stored in the $PWD/.qx/plugins/{0}.json
- Not persisted, scoped to this terminal session only

Good to note:
- You can always reconfigure by running this command again.
- You can remove it by running: qx plugin clear {0})";

constexpr char kLegacyAliasNote[] = R"(
Note: a function wrapper for {0} to {1} has been added to enable tab completion.
The older 'alias {2}="qx plugin run -- {2}"' line is now redundant and can be removed along with the `unalias` and `unset` lines.
)";

// A scope that cannot keep a profile is refused as it is chosen, and the question asked again, so that the answers
// before it stand. The refusals are few, so that an answer given again and again ends in the error.
constexpr int kScopeRefusals = 3;

Result<std::unique_ptr<profiles::ProfileStorage>> promptForScope(const qxio::Interactive& terminal,
                                                                 const profiles::Location& location) {
  // In the order of the layers.
  const std::vector<std::string> options = {
      "Prompt me for each new terminal session",
      "Use automatically when in this directory or subdirectories",
      "Use as global default on my system",
  };
  constexpr std::string_view kQuestion = "Configure when the chosen credential(s) will be used to authenticate:";
  const std::string help =
      fmt::format(kScopeHelp, location.Name, ShownConfigPath(location.ConfigDir, "plugins/" + location.Name + ".json"));
  for (int refusals = 1;; ++refusals) {
    const size_t choice = QX_TRY(qxio::Choose(terminal, options, kQuestion, help));
    auto storage = profiles::OpenLayer(static_cast<profiles::ConfigurationLayerIndex>(choice), location);
    const Status usable = storage->CanSave();
    if (usable) return storage;
    if (refusals == kScopeRefusals) return usable.error();
    QX_TRY(terminal.Out().Print("{}\n\n", usable.error().Message()));
  }
}

class pluginInitCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    // The example names the file that qx writes, which the flags and the environment choose.
    cmd.About = {.Use = "init", .Short = "Configure a shell plugin", .MakeLong = [&flags = deps_.Flags] {
                   const std::string example = SourceCommandWord(flags.ConfigDir);
                   return fmt::format(kHelp, settings::kDocumentationURL, kBash.RCFile, kZsh.RCFile, kFish.RCFile,
                                      example);
                 }};
    Bind(Arg(query_, {.Name = "plugin-executable", .Optional = true}));
  }

  Status Run() override {
    const qxio::IO& io = deps_.IO();
    QX_TRY(CheckCompatibility(io));
    const registry::Registry plugins = NewPluginRegistry(deps_);
    const qxio::Interactive terminal = QX_TRY(io.HasInteractive());
    const bool named = !query_.empty();
    if (!named) {
      query_ =
          QX_TRY(PromptWithPluginList("Choose which CLI you want to authenticate with Torvane:", plugins, terminal));
    }
    const registry::ExecutableListing target = QX_TRY(plugins.GetByExecutable(query_));
    const std::string command = target.Executable.Command();

    // The alias can be prepared before the tool is installed.
    if (const Status found = AssertExecutableIsInstalled(command); !found)
      Ignore(io.Stderr().Print("{}\n", found.error()));
    QX_TRY(SetPluginUserAgent(target.Plugin));
    PrintLocalPluginWarning(io, target.Plugin);
    // Written only once the set-up is done: a wrapper in place before that would make the next init of the command
    // think that the shell already runs it through us.
    QX_TRY(PlanAliasCommand(deps_.Flags.ConfigDir, command));

    if (named) QX_TRY(io.Stdout().Write("\n"));
    QX_TRY(printHeading(target));
    QX_TRY(configure(target, plugins, terminal));
    const AliasUpdate alias = QX_TRY(AddAliasCommand(deps_.Flags.ConfigDir, command));
    QX_TRY(printNextStep(target.Executable, alias));
    if (!alias.LegacyAliasPresent) return {};
    return io.Stderr().Print(kLegacyAliasNote, Quote(command), alias.Path, command);
  }

 private:
  Status printHeading(const registry::ExecutableListing& target) const {
    qxio::SafeWriter out = deps_.IO().Stdout();
    QX_TRY(out.UnsafeRaw().Print("{}\n", StyledName(target.Executable)));
    std::vector<std::string_view> names;
    for (const schema::CredentialUsage& usage : target.Executable.Uses) {
      if (!usage.Name.empty()) names.push_back(usage.Name);
    }
    if (names.empty()) return {};
    return out.Print("Authenticate with {} {}.\n\n", target.Plugin.Platform.Name, text::Join(names, ", "));
  }

  // Nothing is imported, edited or recorded as used before the scope is known to be one where a profile can be kept.
  Status configure(const registry::ExecutableListing& target, const registry::Registry& plugins,
                   const qxio::Interactive& terminal) const {
    const auto api = QX_TRY(deps_.InitSession());
    auto selection = QX_TRY(
        setup::ConfigureCredentials(target, plugins, deps_.IO(), api, deps_.Flags.ConfigDir, setup::Writes::kHeld));
    const auto storage = QX_TRY(promptForScope(terminal, QX_TRY(ProfileLocation(deps_, target.Executable))));
    QX_TRY(setup::SaveHeld(selection));
    return storage->SaveProfile(selection.Profile);
  }

  Status printNextStep(const schema::Executable& executable, const AliasUpdate& alias) const {
    const bool sourced = AliasesSourced();
    if (!sourced || alias.Written) {
      return PrintAliasFileSourceInstructions(deps_.IO(), alias.Path, executable.Command(), sourced);
    }
    qxio::SafeWriter out = deps_.IO().Stdout();
    QX_TRY(out.Print("Successfully set up authentication for {}.\n", executable.Name));
    return out.UnsafeRaw().Print("Run any {} command to see it action!\n\n", output::kBold(executable.Command()));
  }

  std::string query_;
};

}  // namespace

void RegisterPluginInit(cli::Command& parent, Dependencies& deps) { Add<pluginInitCommand>(parent, deps); }

}  // namespace qx::command
