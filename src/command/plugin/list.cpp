#include "base/list/list.h"

#include <algorithm>

#include "base/text/strings.h"
#include "command/plugin/plugin.h"
#include "command/plugin/shared.h"
#include "plugins/local/client.h"
#include "terminal/input/aliases.h"
#include "terminal/qxio/printer.h"

namespace qx::command {
namespace {

using CredentialTypes = std::vector<schema::CredentialType>;

constexpr char kHelp[] = R"(Lists all available shell plugins and details about each plugin, including their
executable, name, and required fields.

To get started with a shell plugin, run 'qx plugin init <plugin-executable>'.)";

struct PrintablePlugin {
  std::string Source;
  std::string ExecutableName;
  std::string ExecutableCommand;
  std::string PluginName;
  std::string RequiredFields;
  std::string_view SourceLabel;  // empty: no such column

  output::Human HumanReadable(output::TimeFormatter) const {
    output::Human row = output::Human::Row({});
    if (!SourceLabel.empty()) row.Add("Source", SourceLabel);
    row.Add("Executable", ExecutableCommand.empty() ? "-" : ExecutableCommand);
    row.Add("Name", PluginName);
    row.Add("Required Fields", RequiredFields);
    return row;
  }

  static void Describe(auto& self, auto& field) {
    field("source", self.Source);
    field("name", self.ExecutableName, json::kOmitEmpty);
    field("executable", self.ExecutableCommand, json::kOmitEmpty);
    field("plugin_name", self.PluginName);
  }
};

std::string requiredFields(const CredentialTypes& types) {
  if (types.empty()) return "Depends on configured credentials";
  std::vector<std::string> lists;
  for (const schema::CredentialType& type : types) {
    std::vector<std::string_view> names;
    for (const schema::CredentialField& field : type.Fields) {
      if (!field.Optional) names.push_back(field.Name);
    }
    if (!names.empty()) lists.push_back(text::Join(names, ", "));
  }
  return text::Join(lists, " / ");
}

class pluginListCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "list",
                 .Aliases = input::CommandAliases("list"),
                 .Short = "List all available shell plugins",
                 .Long = kHelp};
  }

  Status Run() override {
    const registry::Registry plugins = NewPluginRegistry(deps_);
    plugins.PrintIncompatiblePluginsWarning(deps_.IO());
    std::vector<registry::Plugin> listing = plugins.List();
    std::stable_partition(listing.begin(), listing.end(), [](const auto& plugin) { return plugin.IsLocal(); });

    std::vector<PrintablePlugin> rows;
    for (const registry::Plugin& plugin : listing) {
      PrintablePlugin row{.Source = plugin.IsLocal() ? "local-build" : "torvane-registry"};
      if (listing.front().IsLocal()) row.SourceLabel = plugin.IsLocal() ? "Local Build" : "Torvane Registry";
      if (plugin.Executables.empty()) {
        row.PluginName = plugin.Name;
        row.RequiredFields = requiredFields(plugin.Credentials);
        rows.push_back(row);
      }
      for (const schema::Executable& executable : plugin.Executables) {
        row.ExecutableName = text::TrimSuffix(executable.Name, localplugin::kTestBuildSuffix);
        row.ExecutableCommand = executable.Command();
        row.PluginName = plugin.Platform.Name;
        row.RequiredFields = requiredFields(typesOf(executable, plugin, plugins));
        rows.push_back(row);
      }
    }
    return deps_.Printer().PrintList(rows);
  }

 private:
  // None when a usage leaves the choice to the user.
  CredentialTypes typesOf(const schema::Executable& executable, const schema::Plugin& plugin,
                          const registry::Registry& plugins) const {
    if (list::Contains(executable.Uses, "", &schema::CredentialUsage::Name)) return {};
    CredentialTypes types;
    for (const schema::CredentialUsage& usage : executable.Uses) {
      if (const auto type = plugins.GetCredentialType(plugin, usage)) {
        types.push_back(*type);
      } else {
        Ignore(deps_.IO().Stderr().Print("invalid plugin: {}", type.error()));
      }
    }
    return types;
  }
};

}  // namespace

void RegisterPluginList(cli::Command& parent, Dependencies& deps) { Add<pluginListCommand>(parent, deps); }

}  // namespace qx::command
