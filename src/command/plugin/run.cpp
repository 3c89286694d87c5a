#include "plugins/runner/run.h"

#include "base/log/log.h"
#include "base/text/quote.h"
#include "command/plugin/plugin.h"
#include "command/plugin/shared.h"
#include "core/settings/settings.h"
#include "plugins/setup/rename.h"
#include "plugins/setup/selection.h"
#include "records/model/codes.h"
#include "secrets/search/item.h"
#include "state/config/config.h"
#include "velmo/request/auth_source.h"
#include "velmo/velmo.h"

namespace qx::command {
namespace {

using Item = local::DecryptedVaultItem;
using Configurations = std::vector<runner::CredentialConfiguration>;

constexpr char kHelp[] = R"('qx plugin run' passes your credentials saved in Torvane to the underlying
CLI and runs the provided command. If you haven't configured default
credentials, Torvane CLI prompts you to select an item that contains them.

After that you're authenticated with the CLI, and your selection is recorded
for future calls to this plugin in the current terminal session.

To configure a default credential, see 'qx plugin init --help'.)";

Status requireAppIntegration() {
  if (QX_TRY(config::Get())->GetSystemAuthEnabled()) return {};
  return Fail(
      "Shell Plugins can only be used with the Torvane app integration enabled.\n"
      "To learn more about this feature, check out:\n{}/cli/app-integration/\n",
      settings::kDocumentationURL);
}

Result<Item> fetchItem(velmo::API& api, const profiles::ProfileCredentialDetails& entry, std::string_view command) {
  Result<Item> item = search::ItemFromQuery(api, entry.ItemID, entry.VaultID);
  if (!item) return Fail("{} To no longer use this item, run 'qx plugin clear {}'", item.error().Message(), command);
  if (item->Trashed != model::item_state::kArchived) return item;
  return Fail(
      "{} from vault {} has been archived. To use this item, restore it in the Torvane application. If you'd "
      "like to use another item, clear the current configuration using 'qx plugin clear {}'",
      Quote(item->Overview.Title), Quote(item->VaultName), command);
}

class pluginRunCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "run", .Short = "Provision credentials from Torvane and run this command", .Long = kHelp};
    Bind(Arg(command_, {.Name = "command"}));
  }

  Status Run() override {
    QX_TRY(CheckCompatibility(deps_.IO()));
    const registry::Registry plugins = NewPluginRegistry(deps_);
    const registry::ExecutableListing target = QX_TRY(plugins.GetByExecutable(command_.front()));
    // The word as typed may be another program's name: the lookup ignores case and takes display names.
    command_.front() = target.Executable.Command();
    QX_TRY(AssertExecutableIsInstalled(command_.front()));
    PrintLocalPluginWarning(deps_.IO(), target.Plugin);

    if (!needsAuth(target.Executable.NeedsAuth, "")) return runner::RunUnchanged(deps_.IO(), command_);
    return runWithCredentials(target, plugins);
  }

 private:
  bool needsAuth(const sdk::NeedsAuthentication& rule, const std::string& credentialType) const {
    return !rule || rule({credentialType, {command_.begin() + 1, command_.end()}});
  }

  Status runWithCredentials(const registry::ExecutableListing& target, const registry::Registry& plugins) const {
    const schema::Executable& executable = target.Executable;
    QX_TRY(requireAppIntegration());
    QX_TRY(SetPluginUserAgent(target.Plugin));
    const profiles::Location location = QX_TRY(ProfileLocation(deps_, executable));
    const Result<profiles::Profile> saved = profiles::GetLocalProfile(location, plugins);
    if (!saved && executable.Uses.empty()) return Fail("invalid plugin {}", executable.Name);

    const auto api = QX_TRY(deps_.InitSessionForAccount(saved ? saved->AccountID : ""));
    const setup::Selection selection =
        saved ? setup::Selection{*saved} : QX_TRY(selectForThisTerminal(target, plugins, api, location));
    const Configurations configurations = QX_TRY(resolve(selection, executable, plugins, *api));

    const auto session = QX_TRY(api->AuthController()->Session());
    const Status ran = runner::Run(configurations, deps_.IO(), command_, *session, executable);
    if (!ran) return Fail("could not run plugin {}: {}", executable.Name, ran.error().Message());
    return {};
  }

  Result<setup::Selection> selectForThisTerminal(const registry::ExecutableListing& target,
                                                 const registry::Registry& plugins,
                                                 const std::shared_ptr<velmo::API>& api,
                                                 const profiles::Location& location) const {
    auto selection = QX_TRY(setup::ConfigureCredentials(target, plugins, deps_.IO(), api, location.ConfigDir));
    const auto layer = profiles::OpenLayer(profiles::ConfigurationLayerIndex::kTerminalSession, location);
    if (const Status stored = layer->SaveProfile(selection.Profile); !stored) {
      log::Warn("could not set the default item details: " + stored.error().Message());
    }
    return selection;
  }

  // The credentials that this call needs, in the profile's order.
  Result<Configurations> resolve(const setup::Selection& selection, const schema::Executable& executable,
                                 const registry::Registry& plugins, velmo::API& api) const {
    // Each item is fetched once, since a second lookup would not show a renaming.
    std::map<std::string, Item> items;
    for (const Item& item : selection.Items) items[item.VaultUUID + item.UUID] = item;

    Configurations configurations;
    for (const profiles::ProfileCredentialDetails& entry : selection.Profile.CredentialsDetails) {
      Item& item = items[entry.VaultID + entry.ItemID];
      if (item.UUID.empty()) item = QX_TRY(fetchItem(api, entry, executable.Command()));
      auto credential = QX_TRY(plugins.GetCredentialTypeAndParentPlugin(entry.ParentPlugin, entry.Type));
      QX_TRY(setup::EnforceItemCompliance(item, deps_.IO(), api, executable.Name, credential.CredentialType));
      const schema::CredentialUsage* usage = QX_TRY(setup::SelectUsage(entry.UsageID, executable));
      if (!needsAuth(usage->NeedsAuth, credential.CredentialType.Name)) continue;
      configurations.push_back({item, std::move(credential), usage->Provisioner});
    }
    return configurations;
  }

  std::vector<std::string> command_;
};

}  // namespace

void RegisterPluginRun(cli::Command& parent, Dependencies& deps) { Add<pluginRunCommand>(parent, deps); }

}  // namespace qx::command
