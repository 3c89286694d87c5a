#include "base/text/quote.h"
#include "base/text/strings.h"
#include "command/plugin/plugin.h"
#include "command/plugin/shared.h"
#include "plugins/catalog/catalog.h"
#include "plugins/setup/import.h"
#include "terminal/qxio/prompts.h"

namespace qx::command {
namespace {

using registry::CredentialTypeListing;

constexpr char kHelp[] = R"(Import credentials for a shell plugin.

If Torvane CLI detects a credential for this plugin (for example in the
filesystem or the environment), it will offer to automatically import it.

If no credentials are found for the given plugin, Torvane CLI will
prompt you to enter your credentials instead.

Torvane Shell Plugins allow you to pass credentials securely from
Torvane to an underlying CLI. To import the credentials for a specific
CLI, run 'qx plugin credential import <plugin-name>'.

This version of Torvane CLI includes the following plugins:)";

std::string builtInPluginList() {
  std::vector<std::string> labels;
  for (const schema::Plugin* plugin : catalog::All()) {
    for (const auto& executable : plugin->Executables) labels.push_back(registry::ExecutableLabel(*plugin, executable));
  }
  return text::Join(labels, ", ");
}

Result<CredentialTypeListing> chooseCredentialTypeToImport(const qxio::IO& io,
                                                           const std::vector<CredentialTypeListing>& listings,
                                                           const std::string& command) {
  if (listings.empty()) return Fail("{} does not have a credential type that can be imported", Quote(command));
  if (listings.size() == 1) return listings.front();

  const qxio::Interactive terminal = QX_TRY(io.HasInteractive());
  std::vector<std::string> options;
  options.reserve(listings.size());
  for (const CredentialTypeListing& listing : listings) options.push_back(listing.String());
  const std::string question = fmt::format("Choose a credential type to import for \"{}\":", command);
  return listings[QX_TRY(qxio::Choose(terminal, options, question))];
}

class pluginCredentialImportCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "import",
                 .Short = "Import credentials for a shell plugin",
                 .Long = fmt::format("{}\n\n\t{}\n", kHelp, builtInPluginList())};
    Bind(Arg(query_, {.Name = "plugin-name"}));
  }

  Status Run() override {
    const registry::Registry plugins = NewPluginRegistry(deps_);
    const auto [plugin, executable] = QX_TRY(plugins.GetByExecutable(query_));
    QX_TRY(SetPluginUserAgent(plugin));
    const auto listings = QX_TRY(plugins.ListNamedCredentialTypes(plugin.Name, executable));
    const auto credential = QX_TRY(chooseCredentialTypeToImport(deps_.IO(), listings, executable.Command()));
    QX_TRY(setup::ImportCredential([&] { return deps_.InitSession(); }, deps_.IO(), credential));
    return {};
  }

 private:
  std::string query_;
};

}  // namespace

void RegisterPluginCredential(cli::Command& parent, Dependencies& deps) {
  AddGroup(parent, deps,
           {.Use = "credential",
            .Short = "Manage credentials for shell plugins",
            .Long = "Manage credentials for shell plugins."},
           {Add<pluginCredentialImportCommand>});
}

}  // namespace qx::command
